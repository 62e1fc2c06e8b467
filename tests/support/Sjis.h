#pragma once
// Text spelled in UTF-8 in a test, as the CP932 bytes Kanora keeps it in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "files/Cp932.h"

namespace testsupport {

/// The CP932 bytes of a UTF-8 text; a character CP932 cannot hold fails the test.
inline std::string Sjis(std::string_view utf8) {
  std::optional<std::string> bytes = cp932::FromUtf8(utf8);
  if (!bytes) {
    ADD_FAILURE() << "Sjis: no CP932 spelling for a character of " << utf8;
    return {};
  }
  return *bytes;
}

}  // namespace testsupport

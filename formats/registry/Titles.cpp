#include "formats/registry/Titles.h"

#include <cstdint>
#include <optional>

#include "files/Cp932.h"
#include "files/SongFile.h"

namespace formats {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    std::uint32_t cp = 0, least = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i <= std::size_t(extra)) return false;  // cut short
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + std::size_t(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += std::size_t(extra) + 1;
  }
  return true;
}

// CP932 bytes without control characters; none of them is ever the second byte of a
// double-byte character, so dropping them splits nothing.
std::string WithoutControls(std::string_view cp932) {
  std::string out;
  for (char c : cp932) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) out += c;
  }
  return out;
}

}  // namespace

std::string TitleFromName(std::string_view bytes) {
  std::string cp932;
  if (IsUtf8(bytes)) {
    const std::optional<std::string> converted = cp932::FromUtf8(bytes);
    if (!converted) return {};
    cp932 = *converted;
  } else {
    // Bytes that are not CP932 either come out as U+FFFD, which CP932 cannot hold.
    if (cp932::ToUtf8(bytes).find("\xEF\xBF\xBD") != std::string::npos) return {};
    cp932 = std::string(bytes);
  }
  // Its first line, as every title from another format; then no control character.
  return WithoutControls(songfile::BoundedTitle(cp932));
}

}  // namespace formats

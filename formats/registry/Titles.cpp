#include "formats/registry/Titles.h"

#include <cstdint>
#include <optional>

#include "files/Cp932.h"
#include "files/SongFile.h"
#include "formats/VoiceChoice.h"

namespace formats {
namespace {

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
  if (NameIsUtf8(bytes)) {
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

std::string NameToShow(std::string_view bytes) {
  std::string name = NameIsUtf8(bytes) ? std::string(bytes) : cp932::ToUtf8(bytes);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return name;
}

}  // namespace formats

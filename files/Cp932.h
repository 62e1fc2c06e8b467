#pragma once
// Code page 932 (Shift_JIS with its CP932 extensions) at the edges of the program: the model, the files
// and the notation keep raw CP932 bytes; text is converted only to show or take it.
// No Qt: glibc iconv does the work.
#include <optional>
#include <string>
#include <string_view>

namespace cp932 {

/// True for a byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

/// CP932 bytes to UTF-8. A byte sequence that is not valid CP932 becomes U+FFFD, so
/// whatever a file holds can be shown.
std::string ToUtf8(std::string_view cp932);

/// UTF-8 to CP932 bytes; nothing when a character has no CP932 form (or the input is
/// not valid UTF-8).
std::optional<std::string> FromUtf8(std::string_view utf8);

/// UTF-8 to CP932 bytes, whatever the input holds: a character without a CP932 form,
/// and a byte sequence that is not UTF-8, becomes "?" (and sets replaced); a sequence
/// cut off by the end of the input is dropped.
std::string FromUtf8Replacing(std::string_view utf8, bool& replaced);

/// CP932 bytes in another character set that iconv knows (a terminal's, say): a
/// character the set cannot hold, and a byte sequence that is not CP932, becomes "?".
/// Nothing when iconv does not know the set.
std::optional<std::string> ToCharset(std::string_view cp932, const char* charset);

}  // namespace cp932

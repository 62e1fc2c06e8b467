#include "files/Cp932.h"

#include <iconv.h>

#include <cerrno>

namespace cp932 {
namespace {

// What a conversion does with input that does not convert.
struct Replacement {
  const char* text;  // appended in its place
  // Input bytes it takes, at least 1: the sequence that failed to convert.
  std::size_t (*length)(const char* at, std::size_t left);
  bool dropCutEnd;   // a sequence cut off by the end of the input is dropped instead
  bool* used;        // set when text was appended; may be null
};

std::size_t OneByte(const char*, std::size_t) { return 1; }

// Bytes of the UTF-8 sequence at `at` as far as it is well formed, at least 1.
std::size_t Utf8SequenceLength(const char* at, std::size_t left) {
  const auto lead = static_cast<unsigned char>(at[0]);
  const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 1;
  std::size_t i = 1;
  while (i < n && i < left && (static_cast<unsigned char>(at[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Bytes of the CP932 character at `at`: two from a lead byte, else one.
std::size_t Cp932SequenceLength(const char* at, std::size_t left) {
  return IsLeadByte(static_cast<unsigned char>(at[0])) && left >= 2 ? 2 : 1;
}

// Converts with iconv. On a sequence that does not convert, gives up when replacement
// is null, and otherwise does as it says.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in,
                                   const Replacement* replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char buffer[256];
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, sizeof buffer - dstLeft);
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (an incomplete sequence at the end).
    if (!replacement) {
      iconv_close(cd);
      return std::nullopt;
    }
    if (errno == EINVAL && replacement->dropCutEnd) break;
    out += replacement->text;
    if (replacement->used) *replacement->used = true;
    const std::size_t skip = replacement->length(src, srcLeft);
    const std::size_t n = skip < srcLeft ? skip : srcLeft;
    src += n;
    srcLeft -= n;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string ToUtf8(std::string_view bytes) {
  const Replacement replacement{"\xEF\xBF\xBD", OneByte, false, nullptr};
  auto r = Convert("UTF-8", "CP932", bytes, &replacement);
  return r ? *r : std::string();
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
  return Convert("CP932", "UTF-8", utf8, nullptr);
}

std::string FromUtf8Replacing(std::string_view utf8, bool& replaced) {
  const Replacement replacement{"?", Utf8SequenceLength, true, &replaced};
  auto r = Convert("CP932", "UTF-8", utf8, &replacement);
  return r ? *r : std::string();
}

std::optional<std::string> ToCharset(std::string_view bytes, const char* charset) {
  const Replacement replacement{"?", Cp932SequenceLength, false, nullptr};
  return Convert(charset, "CP932", bytes, &replacement);
}

}  // namespace cp932

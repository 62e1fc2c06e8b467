#include "files/Cp932.h"

#include <iconv.h>

#include <cerrno>

namespace cp932 {
namespace {

// Converts with iconv. On a sequence that does not convert, skips `skip` input bytes
// and appends `replacement`, or gives up when replacement is null.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in,
                                   const char* replacement, std::size_t skip) {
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
    out += replacement;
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
  auto r = Convert("UTF-8", "CP932", bytes, "\xEF\xBF\xBD", 1);
  return r ? *r : std::string();
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
  return Convert("CP932", "UTF-8", utf8, nullptr, 0);
}

}  // namespace cp932

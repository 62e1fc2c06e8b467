#include "SongFile.h"

#include <array>

#include "Cp932.h"

namespace songfile {
namespace {

// "タイプ：" in CP932; every type line begins with it.
#define KANORA_TYPE_PREFIX "\x83\x5E\x83\x43\x83\x76\x81\x46"

const std::string& TypeLineRef(int phoneType) {
  static const std::array<std::string, 4> kTypeLines = {
      std::string(KANORA_TYPE_PREFIX "\x83\x68\x83\x8C\x83\x7E"),  // ドレミ
      std::string(KANORA_TYPE_PREFIX "P206"),
      std::string(KANORA_TYPE_PREFIX "P207"),
      std::string(KANORA_TYPE_PREFIX "T"),
  };
  static const std::string kNone;
  if (phoneType < 0 || phoneType > 3) return kNone;
  return kTypeLines[static_cast<std::size_t>(phoneType)];
}

#undef KANORA_TYPE_PREFIX

// First occurrence of needle in haystack that begins on a character boundary, walking
// the text character by character as CP932 defines them: a lead byte with a byte after
// it is one character of two bytes, every other byte a character of one.
std::size_t FindOnCharacterBoundary(const std::string& haystack, const std::string& needle) {
  if (needle.empty()) return 0;
  std::size_t i = 0;
  while (i < haystack.size()) {
    if (haystack.compare(i, needle.size(), needle) == 0) return i;
    const bool doubleByte =
        cp932::IsLeadByte(static_cast<unsigned char>(haystack[i])) && i + 1 < haystack.size();
    i += doubleByte ? 2 : 1;
  }
  return std::string::npos;
}

}  // namespace

std::string TypeLine(int phoneType) { return TypeLineRef(phoneType); }

std::string SongFileContent(const std::string& title, int phoneType,
                            const std::string& songText) {
  std::string content;
  const std::string& typeLine = TypeLineRef(phoneType);
  content.reserve(title.size() + typeLine.size() + songText.size() + 4);
  content += title;
  content += "\r\n";
  content += typeLine;
  content += "\r\n";
  content += songText;
  return content;
}

std::string ContentFromFileBytes(const std::string& fileBytes) {
  const std::size_t limit = fileBytes.size() < kReadLimit ? fileBytes.size() : kReadLimit;
  const std::size_t zero = fileBytes.find('\0');
  return fileBytes.substr(0, zero < limit ? zero : limit);
}

std::string TitleOf(const std::string& content) {
  const std::size_t lf = content.find('\n');
  if (lf == std::string::npos || lf <= 1) return std::string();
  // The byte before the LF is taken for the CR of a written file, whatever it holds.
  return content.substr(0, lf - 1);
}

SplitResult SplitSongFileContent(const std::string& content) {
  SplitResult result;
  result.title = TitleOf(content);
  // The order of the tests decides, not where the lines stand.
  static constexpr int kSearchOrder[] = {0, 1, 3, 2};
  for (const int type : kSearchOrder) {
    const std::string& typeLine = TypeLineRef(type);
    const std::size_t p = FindOnCharacterBoundary(content, typeLine);
    // Only the first occurrence is looked at; at offset 0 it does not count.
    if (p == std::string::npos || p == 0) continue;
    result.found = true;
    result.phoneType = type;
    // The two bytes after the type line are skipped as its CR LF, whatever they hold.
    const std::size_t textStart = p + typeLine.size() + 2;
    if (textStart < content.size()) result.songText = content.substr(textStart);
    return result;
  }
  return result;
}

}  // namespace songfile

#include "files/SongFile.h"

#include <string_view>
#include <vector>

#include "files/Cp932.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"

namespace songfile {
namespace {

// The type line of a phone type; empty for a value that names no notation.
std::string_view TypeLineOf(int phoneType) {
  const notation::PhoneTypeInfo* row = notation::FindPhoneType(phoneType);
  return row ? row->typeLine : std::string_view();
}

// First occurrence of needle in haystack that begins on a character boundary, walking
// the text character by character as CP932 defines them: a lead byte with a byte after
// it is one character of two bytes, every other byte a character of one.
std::size_t FindOnCharacterBoundary(const std::string& haystack, std::string_view needle) {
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

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// True when the bytes hold one of the type lines in UTF-8.
bool HoldsUtf8TypeLine(const std::string& bytes) {
  static const std::vector<std::string> utf8Lines = [] {
    std::vector<std::string> lines;
    for (const notation::PhoneTypeInfo& row : notation::PhoneTypes()) {
      lines.push_back(cp932::ToUtf8(row.typeLine));
    }
    return lines;
  }();
  for (const std::string& line : utf8Lines) {
    if (!line.empty() && bytes.find(line) != std::string::npos) return true;
  }
  return false;
}

// Every bare LF and bare CR made CR LF, noting which were found. Neither byte is ever
// the second byte of a CP932 character, so they are line ends wherever they stand.
std::string WithCrLfLineEnds(const std::string& bytes, ContentForm& form) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char b = bytes[i];
    if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (b == '\r' || b == '\n') {
      (b == '\r' ? form.crLineEnds : form.lfLineEnds) = true;
      out += "\r\n";
    } else {
      out += b;
    }
  }
  return out;
}

}  // namespace

std::string TypeLine(int phoneType) { return std::string(TypeLineOf(phoneType)); }

std::string SongFileContent(const std::string& title, int phoneType,
                            const std::string& songText) {
  std::string content;
  const std::string_view typeLine = TypeLineOf(phoneType);
  content.reserve(title.size() + typeLine.size() + songText.size() + 4);
  content += title;
  content += "\r\n";
  content += typeLine;
  content += "\r\n";
  content += songText;
  return content;
}

bool TypeLineWithinReadLimit(const std::string& title, int phoneType) {
  return title.size() + 2 + TypeLineOf(phoneType).size() <= kReadLimit;
}

std::string BoundedTitle(std::string_view title) {
  title = title.substr(0, title.find_first_of("\r\n"));
  // Walked character by character, so that the cut never parts a lead byte from the
  // byte after it.
  std::size_t end = 0;
  while (end < title.size()) {
    const bool doubleByte =
        cp932::IsLeadByte(static_cast<unsigned char>(title[end])) && end + 1 < title.size();
    const std::size_t next = end + (doubleByte ? 2 : 1);
    if (next > kTitleLimit) break;
    end = next;
  }
  return std::string(title.substr(0, end));
}

std::string ContentFromFileBytes(const std::string& fileBytes, ContentForm* form) {
  ContentForm found;
  const std::size_t limit = fileBytes.size() < kReadLimit ? fileBytes.size() : kReadLimit;
  const std::size_t zero = fileBytes.find('\0');
  std::string content = fileBytes.substr(0, zero < limit ? zero : limit);
  if (HoldsUtf8TypeLine(content)) {
    found.utf8 = true;
    const std::string_view text = std::string_view(content).substr(
        content.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0);
    content = cp932::FromUtf8Replacing(text, found.charactersReplaced);
  }
  content = WithCrLfLineEnds(content, found);
  if (form) *form = found;
  return content;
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
  for (const notation::PhoneTypeInfo& row : notation::PhoneTypes()) {
    const std::size_t p = FindOnCharacterBoundary(content, row.typeLine);
    // Only the first occurrence is looked at; at offset 0 it does not count.
    if (p == std::string::npos || p == 0) continue;
    result.found = true;
    result.phoneType = row.type;
    // The two bytes after the type line are skipped as its CR LF, whatever they hold.
    const std::size_t textStart = p + row.typeLine.size() + 2;
    if (textStart < content.size()) result.songText = content.substr(textStart);
    return result;
  }
  return result;
}

LoadedMelody LoadSongFileContent(const std::string& content, const EventBuffer& buffer,
                                 const notation::ReaderSettings& settings) {
  LoadedMelody melody{SplitSongFileContent(content), 0};
  if (melody.found) {
    notation::ParseSongText(melody.phoneType, melody.songText, buffer, settings,
                            melody.ticksPerSixteenth);
  }
  return melody;
}

}  // namespace songfile

// Fuzz target: a melody file's bytes taken as the Open command takes them, split, and
// its melody text read in the notation found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "notation/Notation.h"
#include "notation/PhoneTypes.h"
#include "files/SongFile.h"

namespace {

// The lines of a text, whichever of CR LF, CR or LF ends them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  songfile::ContentForm form;
  const std::string content = songfile::ContentFromFileBytes(bytes, &form);
  FUZZ_CHECK(content.find('\0') == std::string::npos);
  // Every line ends in CR LF, whatever the file's line ends were.
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r') FUZZ_CHECK(i + 1 < content.size() && content[i + 1] == '\n');
    if (content[i] == '\n') FUZZ_CHECK(i > 0 && content[i - 1] == '\r');
  }
  // What the file's first bytes hold: only the line ends change, unless it was UTF-8.
  const std::string read = bytes.substr(0, std::min(bytes.find('\0'), songfile::kReadLimit));
  FUZZ_CHECK(form.charactersReplaced <= form.utf8);
  if (!form.utf8) {
    FUZZ_CHECK(Lines(content) == Lines(read));
    if (!form.differs()) FUZZ_CHECK(content == read);
  }

  const songfile::SplitResult r = songfile::SplitSongFileContent(content);
  FUZZ_CHECK(r.title.size() < content.size() || r.title.empty());
  FUZZ_CHECK(content.compare(0, r.title.size(), r.title) == 0);
  if (!r.found) return 0;
  FUZZ_CHECK(r.phoneType >= 0 && r.phoneType < notation::PhoneTypeCount());
  const std::string typeLine = songfile::TypeLine(r.phoneType);
  const std::size_t p = content.find(typeLine);
  FUZZ_CHECK(p != std::string::npos && p > 0);
  FUZZ_CHECK(r.songText.size() <= content.size());
  FUZZ_CHECK(content.compare(content.size() - r.songText.size(), r.songText.size(),
                             r.songText) == 0);

  fuzz::Buffer b;
  int ticksPerSixteenth = 0;
  FUZZ_CHECK(notation::ParseSongText(r.phoneType, r.songText, b.view(), {}, ticksPerSixteenth));
  fuzz::CheckReadBuffer(b);

  // Written again, the file splits back into the same title, type and text unless the
  // title or text holds a type line of its own or a line end or the file is too long.
  const std::string again = songfile::SongFileContent(r.title, r.phoneType, r.songText);
  if (again.size() <= songfile::kReadLimit &&
      r.title.find_first_of("\r\n") == std::string::npos) {
    bool holdsTypeLine = false;
    for (int t = 0; t < notation::PhoneTypeCount(); ++t) {
      const std::string line = songfile::TypeLine(t);
      holdsTypeLine = holdsTypeLine || r.title.find(line) != std::string::npos ||
                      r.songText.find(line) != std::string::npos;
    }
    if (!holdsTypeLine) {
      const songfile::SplitResult back = songfile::SplitSongFileContent(again);
      FUZZ_CHECK(back.found && back.phoneType == r.phoneType);
      FUZZ_CHECK(back.title == r.title && back.songText == r.songText);
    }
  }
  return 0;
}

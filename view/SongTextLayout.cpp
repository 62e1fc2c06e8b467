#include "view/SongTextLayout.h"

#include "files/Cp932.h"
#include "view/PanelLayout.h"

namespace {
constexpr int kTop = layout::kSongTextTop;
constexpr int kLineStep = layout::kSongTextLineStep;
constexpr int kLimitY = layout::kSongTextLimitY;  // lines start above this: eight of them
constexpr int kMaxLines = layout::kSongTextMaxLines;
constexpr int kFullWidth = 4000;

// The digits and the symbols the key-sequence writers produce: a line may always be
// broken after one of them.
bool IsBreakByte(unsigned char c) { return c >= '#' && c <= '>'; }

// A byte that can follow a lead byte as the second half of one character.
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
}  // namespace

std::vector<TextLine> LayoutSongText(const std::string& text, bool* more) {
  std::vector<TextLine> lines;
  std::string line;
  int n = 0, y = kTop, w = 0;
  bool afterLead = false;     // the previous byte started a double-byte character
  bool breakPending = false;  // the line filled up on a lead byte: break after its character
  bool hidden = false;        // a line with something to show lies past the eighth

  auto endLine = [&](bool show) {
    if (show && !line.empty()) lines.push_back({y, line});
    if (!show && !line.empty()) hidden = true;
    line.clear();
    ++n;
    y += kLineStep;
    w = 0;
  };

  for (unsigned char c : text) {
    const bool isTrail = afterLead && IsTrailByte(c);
    if (breakPending && !isTrail) {  // the lead byte stood alone: break before this byte,
      breakPending = false;          // unless it is a blank or a line end, which end nothing
      if (c > 0x20) endLine(true);
    }
    afterLead = !isTrail && cp932::IsLeadByte(c);

    w += c < 0x7E ? 125 : 100;
    if (c == '\n') {
      breakPending = false;
      endLine(y < kLimitY);
      continue;
    }
    if (c > 0x20) line += char(c);
    if (breakPending) {  // this byte completed the character that filled the line
      breakPending = false;
      endLine(true);
      continue;
    }
    // A blank or control byte never ends a line: a CR at the limit would leave its LF
    // an empty line of its own. The line ends on the next byte instead.
    if (w >= kFullWidth && y < kLimitY && c > 0x20) {
      if (IsBreakByte(c) || !afterLead)
        endLine(true);
      else
        breakPending = true;
    }
  }
  // The last line is shown whatever byte ends it, as long as it is one of the eight.
  if (!line.empty()) {
    if (n < kMaxLines)
      lines.push_back({kTop + kLineStep * n, line});
    else
      hidden = true;
  }
  if (more) *more = hidden;
  return lines;
}

std::string Cp932Prefix(const std::string& text, std::size_t maxBytes) {
  std::size_t i = 0;
  while (i < text.size()) {
    const bool pair = cp932::IsLeadByte(static_cast<unsigned char>(text[i])) &&
                      i + 1 < text.size() &&
                      IsTrailByte(static_cast<unsigned char>(text[i + 1]));
    const std::size_t len = pair ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  return text.substr(0, i);
}

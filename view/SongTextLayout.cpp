#include "SongTextLayout.h"

#include "Cp932.h"

namespace {
constexpr int kTop = 70;
constexpr int kLineStep = 12;
constexpr int kLimitY = 166;  // lines start above this: eight of them
constexpr int kFullWidth = 4000;

bool IsBreakByte(unsigned char c) { return c >= '#' && c <= '>'; }
}  // namespace

std::vector<TextLine> LayoutSongText(const std::string& text) {
  std::vector<TextLine> lines;
  std::string line;
  int n = 0, y = kTop, w = 0;
  bool trailNext = false;     // the next byte is the second byte of a character
  bool breakAfterTrail = false;

  auto endLine = [&](bool show) {
    if (show) lines.push_back({y, line});
    line.clear();
    ++n;
    y += kLineStep;
    w = 0;
  };

  for (unsigned char c : text) {
    const bool isTrail = trailNext && c != '\n';
    trailNext = !isTrail && cp932::IsLeadByte(c);
    w += c < 0x7E ? 125 : 100;
    if (c == '\n') {
      endLine(y < kLimitY);
      breakAfterTrail = false;
      continue;
    }
    if (c > 0x20) line += char(c);
    if (breakAfterTrail) {  // the line filled up on the first byte of this character
      breakAfterTrail = false;
      endLine(true);
      continue;
    }
    if (w >= kFullWidth && y < kLimitY) {
      if (IsBreakByte(c) || !trailNext)
        endLine(true);
      else
        breakAfterTrail = true;
    }
  }
  if (!line.empty() && n < 8) lines.push_back({kTop + kLineStep * n, line});
  return lines;
}

std::string Cp932Prefix(const std::string& text, std::size_t maxBytes) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len =
        (cp932::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  return text.substr(0, i);
}

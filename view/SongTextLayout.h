#pragma once
// Where the melody text goes in the display: lines of bounded width, at most eight.
// No Qt: it works on the CP932 bytes.
#include <string>
#include <vector>

struct TextLine {
  int y;              // top of the line's cell
  std::string bytes;  // CP932 bytes to show (blanks and control bytes left out)
};

/// Lays the text out from y 70 down in steps of 12. Each byte counts 125 toward the
/// width 4000 when below 0x7E, else 100; a line feed ends a line; a full line breaks
/// after a byte from '#' to '>', or else before the next character (never inside a
/// double-byte character). Blanks and control bytes take width but are not shown, and a
/// line never ends on one.
/// The last line is always shown; at most 8 lines. Lines with nothing to show are
/// left out of the result (their place still counts).
/// `more`, when given, tells whether the text goes on past the eighth line with
/// something to show.
std::vector<TextLine> LayoutSongText(const std::string& text, bool* more = nullptr);

/// The first maxBytes bytes of a CP932 string, one byte fewer when the cut would fall
/// inside a double-byte character.
std::string Cp932Prefix(const std::string& text, std::size_t maxBytes);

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
/// double-byte character). The last line is always shown; at most 8 lines.
std::vector<TextLine> LayoutSongText(const std::string& text);

/// The first maxBytes bytes of a CP932 string, never ending on half a character.
std::string Cp932Prefix(const std::string& text, std::size_t maxBytes);

// Where the melody text goes in the display: line breaks, the eight-line limit and the
// title cut, on CP932 bytes.
#include <gtest/gtest.h>

#include <random>

#include "files/Cp932.h"
#include "view/SongTextLayout.h"

namespace {

// CP932 bytes of the katakana used by Do-Re-Mi text.
const std::string kDo = "\x83\x68";      // ド: 100 + 125
const std::string kMi = "\x83\x7E";      // ミ: 100 + 100
const std::string kFa = "\x83\x74\x83\x40";  // ファ

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct LayoutCase {
  const char* name;
  std::string text;
  std::vector<TextLine> expected;
  bool more = false;  // text to show goes on past the eighth line
};

}  // namespace

// Found by argument lookup, so beside TextLine.
bool operator==(const TextLine& a, const TextLine& b) { return a.y == b.y && a.bytes == b.bytes; }
void PrintTo(const TextLine& l, std::ostream* os) { *os << "{" << l.y << ", \"" << l.bytes << "\"}"; }

TEST(SongTextLayout, Cases) {
  const std::vector<LayoutCase> cases = {
      {"empty", "", {}},
      {"blanks only", "   \r\n  ", {}},
      {"33 digits: the 32nd fills line 1",
       Repeat("1", 33),
       {{70, Repeat("1", 32)}, {82, "1"}}},
      {"32 digits fill one line exactly", Repeat("1", 32), {{70, Repeat("1", 32)}}},
      {"CR LF lines shown as typed, blanks and CR hidden",
       "1#2\r\n3 4\r\n>5*",
       {{70, "1#2"}, {82, "34"}, {94, ">5*"}}},
      {"nine lines: the ninth is not shown",
       "1\n2\n3\n4\n5\n6\n7\n8\n9",
       {{70, "1"}, {82, "2"}, {94, "3"}, {106, "4"}, {118, "5"}, {130, "6"}, {142, "7"}, {154, "8"}},
       true},
      {"eight lines, then only line ends and blanks: nothing more to show",
       "1\n2\n3\n4\n5\n6\n7\n8\r\n \r\n\n  ",
       {{70, "1"}, {82, "2"}, {94, "3"}, {106, "4"}, {118, "5"}, {130, "6"}, {142, "7"}, {154, "8"}}},
      {"an empty eighth line with a ninth after it",
       "1\n2\n3\n4\n5\n6\n7\n\n9",
       {{70, "1"}, {82, "2"}, {94, "3"}, {106, "4"}, {118, "5"}, {130, "6"}, {142, "7"}},
       true},
      {"an empty line keeps its place", "1\n\n3", {{70, "1"}, {94, "3"}}},
      {"nine full lines of digits: only eight, no further wrapping",
       Repeat("1", 32 * 9 + 5),
       {{70, Repeat("1", 32)}, {82, Repeat("1", 32)}, {94, Repeat("1", 32)},
        {106, Repeat("1", 32)}, {118, Repeat("1", 32)}, {130, Repeat("1", 32)},
        {142, Repeat("1", 32)}, {154, Repeat("1", 32)}},
       true},
      {"eight full lines of digits exactly: nothing more", Repeat("1", 32 * 8),
       {{70, Repeat("1", 32)}, {82, Repeat("1", 32)}, {94, Repeat("1", 32)},
        {106, Repeat("1", 32)}, {118, Repeat("1", 32)}, {130, Repeat("1", 32)},
        {142, Repeat("1", 32)}, {154, Repeat("1", 32)}}},
      // 2 x 200 + 28 x 125 = 3900: the lead byte of ド reaches 4000; the break waits for
      // its second byte.
      {"width reached on a lead byte: break after the character",
       kMi + kMi + Repeat("-", 28) + kDo + "--",
       {{70, kMi + kMi + Repeat("-", 28) + kDo}, {82, "--"}}},
      // 31 x 125 + 100 = 3975, the second byte of ド brings 4100.
      {"width reached on a second byte: break after it",
       Repeat("-", 31) + kDo + "-" + kFa,
       {{70, Repeat("-", 31) + kDo}, {82, "-" + kFa}}},
      {"width reached on a letter: break before the next character",
       Repeat("a", 32) + "b",
       {{70, Repeat("a", 32)}, {82, "b"}}},
      {"single-byte katakana count 100 each",
       Repeat("\xB1", 41),
       {{70, Repeat("\xB1", 40)}, {82, "\xB1"}}},
      {"a lone lead byte at the limit breaks before the next byte",
       kMi + kMi + Repeat("-", 28) + "\x83" + "1",
       {{70, kMi + kMi + Repeat("-", 28) + "\x83"}, {82, "1"}}},
      {"a lone lead byte at the limit breaks once",
       kMi + kMi + Repeat("-", 28) + "\x83" + "12",
       {{70, kMi + kMi + Repeat("-", 28) + "\x83"}, {82, "12"}}},
      {"a lone lead byte at the limit, then CR LF: no empty line",
       kMi + kMi + Repeat("-", 28) + "\x83\r\n1",
       {{70, kMi + kMi + Repeat("-", 28) + "\x83"}, {82, "1"}}},
      // 31 x 125 + the CR's 125 = 4000: the CR fills the line but does not end it.
      {"a CR that fills the line leaves no empty line", Repeat("1", 31) + "\r\n2",
       {{70, Repeat("1", 31)}, {82, "2"}}},
      {"a blank that fills the line: the next character ends it",
       Repeat("1", 31) + " 23",
       {{70, Repeat("1", 31) + "2"}, {82, "3"}}},
      {"last line ending outside '#' to '>' is shown",
       kDo + "--" + kMi, {{70, kDo + "--" + kMi}}},
      {"a break then a line feed leaves an empty line",
       Repeat("1", 32) + "\n2",
       {{70, Repeat("1", 32)}, {94, "2"}}},
  };
  for (const auto& c : cases) {
    bool more = !c.more;
    EXPECT_EQ(LayoutSongText(c.text, &more), c.expected) << c.name;
    EXPECT_EQ(more, c.more) << c.name;
  }
}

// A long Do-Re-Mi melody as the writer makes it: every line a whole number of
// characters, nothing lost up to the eighth line, no line wider than the display holds.
TEST(SongTextLayout, LongDoremiLineNeverBreaksInsideACharacter) {
  const std::string names[] = {kDo, "\x83\x8C", kMi, kFa, "\x83\x5C", "\x83\x89", "\x83\x56",
                               kDo + "#", kFa + "#"};
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 420) {
    text += names[random() % std::size(names)];
    if (random() % 3 == 0) text += "2";
    text += Repeat("-", int(random() % 4));
  }
  const auto lines = LayoutSongText(text);
  ASSERT_GE(lines.size(), 4u);
  ASSERT_LE(lines.size(), 8u);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    EXPECT_EQ(line.y, 70 + 12 * int(i));
    EXPECT_EQ(cp932::ToUtf8(line.bytes).find("\xEF\xBF\xBD"), std::string::npos)
        << "line " << i << " breaks a character";
    int width = 0;
    for (unsigned char c : line.bytes) width += c < 0x7E ? 125 : 100;
    EXPECT_LT(width, 4000 + 225) << "line " << i;
    joined += line.bytes;
  }
  if (lines.size() < 8) {
    EXPECT_EQ(joined, text);
  } else {
    EXPECT_EQ(text.compare(0, joined.size(), joined), 0);
  }
}

TEST(SongTextLayout, TitlePrefix) {
  const std::string sixty = Repeat("t", 60);
  EXPECT_EQ(Cp932Prefix(sixty, 48), Repeat("t", 48));
  EXPECT_EQ(Cp932Prefix("short", 48), "short");
  // A double-byte character across the cut is left out whole.
  const std::string straddling = Repeat("t", 47) + kDo + "x";
  EXPECT_EQ(Cp932Prefix(straddling, 48), Repeat("t", 47));
  const std::string fitting = Repeat("t", 46) + kDo + "x";
  EXPECT_EQ(Cp932Prefix(fitting, 48), Repeat("t", 46) + kDo);
  EXPECT_EQ(Cp932Prefix(Repeat(kMi, 30), 48), Repeat(kMi, 24));
}

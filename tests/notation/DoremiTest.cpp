#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation/Notation.h"
#include "tests/notation/NotationTestSupport.h"

using namespace notation;
using notation_test::Buffer;
using notation_test::Note;
using notation_test::Pairs;
using notation_test::Sjis;

TEST(Doremi, WritesAPerformance) {
  Buffer b;
  b.Record({{60, 0}, {64, 4}, {67, 8}, {72, 16}});
  EXPECT_EQ(RenderDoremi(b.data(), b.count()), Sjis("ド--ミ--ソ----ド2--"));
}

TEST(Doremi, WritesOneNote) {
  struct Case {
    int note;
    unsigned length;
    const char* text;
  };
  const Case cases[] = {
      {60, 0, "ド"},     {60, 1, "ド"},      {60, 2, "ド-"},    {61, 5, "ド#--"},
      {63, 2, "レ#-"},   {65, 2, "ファ-"},   {66, 2, "ファ#-"}, {71, 2, "シ-"},
      {59, 2, "シ-"},    {0, 2, "ド-"},      {72, 4, "ド2--"},  {83, 2, "シ2-"},
      {84, 2, "ド3-"},   {96, 2, "ド4-"},    {108, 2, "ド5-"},  {127, 2, "ソ6-"},
      {70, 65535, nullptr},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendDoremiNote(text, std::uint8_t(c.note), c.length);
    if (!c.text) {  // the longest length a writer can hand over
      EXPECT_EQ(text, Sjis("ラ#") + std::string(32767, '-'));
      continue;
    }
    EXPECT_EQ(text, Sjis(c.text)) << c.note << " length " << c.length;
  }
}

TEST(Doremi, ReadsText) {
  struct Case {
    const char* text;
    std::vector<Note> notes;
    int octave = 1;
  };
  const Case cases[] = {
      {"ド--ミ--ソ----ド2--", {{60, 0, 2}, {64, 4, 6}, {67, 8, 10}, {72, 16, 18}}},
      {"ファ#-ラ#--", {{66, 0, 1}, {70, 2, 4}}},
      {"/--ド--", {{60, 4, 6}}},
      {"ド", {}},
      {"ド/--", {}},
      {"ド----レ-", {{60, 0, 2}, {62, 8, 9}}},
      {"ソ#3--", {{92, 0, 2}}},
      {"3#ソ--", {{67, 0, 2}}},  // a name sets the value outright: what came before is lost
      {"ソ3#--", {{92, 0, 2}}},
      {"ド4--", {{60, 0, 2}}},
      {"ドレ-", {{62, 0, 1}}},  // a name replaces the one before it
      {"ド-", {{72, 0, 1}}, 2},
      {"ド-", {{48, 0, 1}}, 0},
      {"2-", {}, 0},  // 12 stays a pending value of 16 or less whatever the octave
      // Single bytes are judged alone: plain characters set notes too.
      {"h-t-V-~-\\-", {{60, 0, 1}, {65, 2, 3}, {71, 4, 5}, {64, 6, 7}, {67, 8, 9}}},
      // A "-" leaves a pending value of 16 or less as it is.
      {"2-2-", {{24, 2, 3}}},
      {"##-", {}},
      // A value above 16 is reset by its mark even when its note (above 127) is not
      // stored; without the reset the next run would come to 143 + 144 = 31 (mod 256).
      {"シ333-333333-ド-", {{60, 4, 5}}},
      {"-\r\nド-", {{60, 2, 3}}},
  };
  for (const Case& c : cases) {
    Buffer b;
    ReaderSettings settings;
    settings.octave = c.octave;
    EXPECT_EQ(ParseDoremi(Sjis(c.text), 0, b.view(), settings), 2);
    EXPECT_EQ(b.events(), Pairs(c.notes)) << c.text << " octave " << c.octave;
  }
}

// "/" after a stored note makes its marks a rest, stored as a silent pair of note 0 at
// the first mark, so that the text written again keeps it. Before the first note the
// first note's tick already holds the time.
TEST(Doremi, RestMarkAfterANoteIsReadAsARest) {
  const struct {
    const char* text;
    std::vector<Note> notes;
  } cases[] = {
      {"ド--/--レ--", {{60, 0, 2}, {0, 4, 5, 0}, {62, 8, 10}}},
      {"ド-/-ド-", {{60, 0, 1}, {0, 2, 3, 0}, {60, 4, 5}}},
      {"ド-//-/-レ-", {{60, 0, 1}, {0, 2, 3, 0}, {62, 6, 7}}},  // one rest for the run
      {"ド-/レ-", {{60, 0, 1}, {62, 2, 3}}},                      // a name ends the rest
      {"ド-/--", {{60, 0, 1}, {0, 2, 3, 0}}},
  };
  for (const auto& c : cases) {
    Buffer b;
    ParseDoremi(Sjis(c.text), 0, b.view(), {});
    EXPECT_EQ(b.events(), Pairs(c.notes)) << c.text;
    EXPECT_TRUE(EveryNoteEnds(b.data(), b.count())) << c.text;
  }
  Buffer b;
  ParseDoremi(Sjis("ド--/--レ-/-ミ--"), 0, b.view(), {});
  EXPECT_EQ(RenderDoremi(b.data(), b.count()), Sjis("ド--/--レ-/-ミ--"));
}

TEST(Doremi, ReadsWithTheSettingsVelocityFromTheStartPosition) {
  Buffer b;
  ReaderSettings settings;
  settings.velocity = 37;
  ParseDoremi(Sjis("ミ-ド-"), 2, b.view(), settings);  // begins at the "-" after ミ
  EXPECT_EQ(b.events(), Pairs({{60, 2, 3, 37}}));
}

TEST(Doremi, NotesBelowSixtyComeBackInTheMiddleOctave) {
  Buffer b;
  b.Record({{59, 0}});
  const std::string text = RenderDoremi(b.data(), b.count());
  EXPECT_EQ(text, Sjis("シ--"));
  Buffer back;
  ParseDoremi(text, 0, back.view(), {});
  EXPECT_EQ(back.events(), Pairs({{71, 0, 2}}));
}

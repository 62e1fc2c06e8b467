#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation/Notation.h"
#include "tests/notation/NotationTestSupport.h"

using namespace notation;
using notation_test::Buffer;
using notation_test::Note;
using notation_test::Pairs;

TEST(P206, WritesPerformances) {
  struct Case {
    std::vector<std::pair<int, unsigned>> presses;
    const char* text;
  };
  const Case cases[] = {
      {{{60, 0}, {60, 2}, {62, 4}, {64, 8}}, "1>12030"},
      {{{73, 0}, {76, 2}}, "1111330"},
      {{{60, 0}, {64, 4}, {67, 8}, {72, 16}}, "1350111"},
      {{{65, 0}, {64, 6}, {65, 8}}, "400>340"},
      {{{60, 0}}, "1"},  // the unit stays 9999: the length 4 makes no step
      {{{84, 0}, {96, 2}}, "11111>11111110"},
  };
  for (const Case& c : cases) {
    Buffer b;
    b.Record(c.presses);
    EXPECT_EQ(RenderP206(b.data(), b.count()), c.text);
  }
}

TEST(P206, WritesOneNote) {
  struct Case {
    int note;
    unsigned length, unit;
    const char* text;
  };
  const Case cases[] = {
      {72, 2, 2, "111"},  {73, 2, 2, "1111"}, {74, 2, 2, "222"}, {75, 2, 2, "2222"},
      {76, 2, 2, "33"},   {77, 2, 2, "444"},  {78, 2, 2, "4444"}, {79, 2, 2, "555"},
      {80, 2, 2, "5555"}, {81, 2, 2, "666"},  {82, 2, 2, "6666"}, {83, 2, 2, "77"},
      {48, 2, 2, "1"},    {71, 3, 2, "7"},    {71, 4, 2, "70"},   {71, 9, 3, "700"},
      {60, 12, 0, "1"},   // a unit of 0 writes no steps rather than dividing by it
  };
  for (const Case& c : cases) {
    std::string text;
    AppendP206Note(text, std::uint8_t(c.note), c.length, c.unit);
    EXPECT_EQ(text, c.text) << c.note << " length " << c.length << " unit " << c.unit;
  }
}

TEST(P206, ReadsText) {
  struct Case {
    const char* text;
    std::vector<Note> notes;
    int octave = 1;
  };
  const Case cases[] = {
      {"1>12030", {{60, 2, 3}, {60, 4, 5}, {62, 6, 7}, {64, 10, 11}}},
      {"1111330", {{73, 2, 3}, {76, 4, 5}}},
      // The end of the text completes the last key as a further key would.
      {"1350111", {{60, 2, 3}, {64, 4, 5}, {67, 6, 7}, {72, 10, 11}}},
      {"1", {{60, 2, 3}}},
      {"12", {{60, 2, 3}, {62, 4, 5}}},
      {"1 ", {{60, 2, 3}}},    // a byte that is not a key ends nothing
      {"1>", {{60, 2, 3}}},    // a pending ">" holds no note
      {"1009", {{60, 2, 3}}},  // nor does a pending key without a note
      {"1111", {{73, 2, 3}}},
      {"120", {{60, 2, 3}, {62, 4, 5}}},
      {"1 1 0", {{60, 2, 3}, {60, 4, 5}}},
      {"100020", {{60, 2, 3}, {62, 10, 11}}},
      {"3330", {{64, 2, 3}}},
      {"111110", {{60, 2, 3}}},
      {"11111>10", {{60, 2, 3}, {60, 4, 5}}},
      {"8880", {{84, 2, 3}}},
      // Keys without a note take one step per run; a run of "9" is one step.
      {"19990:;<=20", {{60, 2, 3}, {62, 16, 17}}},
      // ">>" moves the clock back a step after the first ">".
      {"10>>20", {{60, 2, 3}, {62, 4, 5}}},
      {"1>>20", {{60, 2, 3}, {62, 4, 5}}},  // 62 lifted from 2 by AppendEvent
      // Further ">" take the clock below 0: such ticks count as 0 and are lifted, never
      // wrapped to the top of the 16-bit range.
      {">>>1020", {{60, 0, 1}, {62, 2, 3}}},
      {"1>>>>>20", {{60, 2, 3}, {62, 4, 5}}},
      {"120", {{72, 2, 3}, {74, 4, 5}}, 2},
      {"120", {{48, 2, 3}, {50, 4, 5}}, 0},
  };
  for (const Case& c : cases) {
    Buffer b;
    ReaderSettings settings;
    settings.octave = c.octave;
    EXPECT_EQ(ParseP206(c.text, 0, b.view(), settings), 1);
    EXPECT_EQ(b.events(), Pairs(c.notes)) << c.text << " octave " << c.octave;
  }
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation/Notation.h"
#include "tests/notation/NotationTestSupport.h"

using namespace notation;
using notation_test::Buffer;
using notation_test::Note;
using notation_test::Pairs;

TEST(P207, WritesPerformances) {
  struct Case {
    std::vector<std::pair<int, unsigned>> presses;
    const char* text;
  };
  const Case cases[] = {
      {{{60, 0}, {60, 8}, {76, 12}, {55, 18}}, "1>1*333**0*555*"},
      {{{69, 0}, {69, 32}}, "6****0****>6*"},
  };
  for (const Case& c : cases) {
    Buffer b;
    b.Record(c.presses);
    EXPECT_EQ(RenderP207(b.data(), b.count()), c.text);
  }
}

TEST(P207, WritesTheLengthPart) {
  // Length in sixteenths (s) -> the note "1" with its length part.
  const char* const bySixteenths[] = {
      "1",        "1**",         "1*",        "1**0*",       "1",           "1**0",
      "1*0",      "1**0*>0",     "1****",     "1**0****",    "1*0****",     "1**0*>0****",
      "10****",   "1**0>0****",  "1*0>0****", "1**0*>0>0****", "1****0****",
  };
  for (unsigned s = 0; s <= 16; ++s) {
    for (unsigned extra : {0u, 1u}) {  // lengths round down to whole sixteenths
      std::string text;
      AppendP207Note(text, 60, 2 * s + extra);
      EXPECT_EQ(text, bySixteenths[s]) << "s = " << s << " length " << 2 * s + extra;
    }
  }
  struct Case {
    unsigned length;
    const char* text;
  };
  const Case cases[] = {
      {62, "1****0****>0**>0*>0>0****"},
      {64, "1****0****>0****>0****"},
      {66, "1****0****>0****>0****>0**"},
      {512, "1"},  // a multiple of 512 ticks is 0 sixteenths modulo 256
      {514, "1**"},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendP207Note(text, 60, c.length);
    EXPECT_EQ(text, c.text) << "length " << c.length;
  }
  // The longest: 255 sixteenths are 15 whole halves of rest after the first 16
  // sixteenths, then every part of 15.
  std::string longest;
  AppendP207Note(longest, 60, 510);
  std::string expected = "1****0****";
  for (int i = 0; i < 14; ++i) expected += ">0****>0****";
  expected += ">0**>0*>0>0****";
  EXPECT_EQ(longest, expected);
}

TEST(P207, WritesTheOctaveRepeats) {
  struct Case {
    int note;
    const char* text;
  };
  const Case cases[] = {
      {48, "111*"},    {59, "77*"},     {60, "1*"},      {72, "11111*"},  {36, "111*"},
      {49, "1111*"},   {61, "11*"},     {73, "111111*"}, {52, "33*"},     {64, "3*"},
      {76, "333*"},    {84, "11111*"},  {127, "55555*"}, {0, "111*"},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendP207Note(text, std::uint8_t(c.note), 4);
    EXPECT_EQ(text, c.text) << c.note;
  }
}

TEST(P207, ReadsText) {
  struct Case {
    const char* text;
    std::vector<Note> notes;
    int octave = 1;
  };
  const Case cases[] = {
      {"1>1*333**0*555*", {{60, 8, 10}, {60, 16, 18}, {76, 20, 21}, {55, 26, 28}}},
      {"6****0****>6*", {{69, 8, 10}, {69, 40, 42}}},
      // The end of the text completes the last key as a further key would.
      {"1**2", {{60, 8, 9}, {62, 10, 12}}},
      {"1", {{60, 8, 10}}},
      {"1**", {{60, 8, 9}}},
      {"1***", {{60, 8, 10}}},
      {"11111", {{72, 8, 10}}},
      {"12>", {{60, 8, 10}, {62, 16, 18}}},  // a byte that is not a key ends nothing
      {"1*0*", {{60, 8, 10}}},               // a pending rest key records nothing
      {"1*000", {{60, 8, 10}}},              // nor does a rest run that reaches 244
      {"1*1*0", {{60, 8, 10}, {60, 12, 14}}},
      {"111*0", {{48, 8, 10}}},
      {"1111*0", {{49, 8, 10}}},
      {"11111*0", {{72, 8, 10}}},
      {"111111*0", {{73, 8, 10}}},
      {"1111111*0", {{60, 8, 10}}},
      {"1***2*0", {{60, 8, 10}, {62, 22, 24}}},
      {"1****2*0", {{60, 8, 10}, {62, 24, 26}}},
      {"1*****2*0", {{60, 8, 10}, {62, 16, 18}}},
      {"3330", {{76, 8, 10}}},
      {"33330", {{64, 8, 10}}},
      {"**1*0", {{60, 2, 4}}},  // marks before the first key move the clock
      {"18190", {{60, 8, 10}, {60, 16, 18}}},  // "8" and "9" are not keys
      // Two rest keys stay silent; three or four reach 244 and 245, which are not
      // stored, but their time still passes.
      {"00*10", {{60, 12, 14}}},
      {"000*10", {{60, 12, 14}}},
      {"0000*10", {{60, 12, 14}}},
      {"10", {{72, 8, 10}}, 2},
      {"10", {{48, 8, 10}}, 0},
  };
  for (const Case& c : cases) {
    Buffer b;
    ReaderSettings settings;
    settings.octave = c.octave;
    EXPECT_EQ(ParseP207(c.text, 0, b.view(), settings), 2);
    EXPECT_EQ(b.events(), Pairs(c.notes)) << c.text << " octave " << c.octave;
  }
}

TEST(P207, RestKeysStayRestsAtEveryOctave) {
  // However many presses a run of rest keys holds, and whatever offset the octave adds,
  // it only lets its time pass: the one note after it is the only note read.
  for (int octave = 0; octave <= 2; ++octave) {
    for (int presses = 1; presses <= 7; ++presses) {
      const std::string text = std::string(std::size_t(presses), '0') + "*10";
      Buffer b;
      ReaderSettings settings;
      settings.octave = octave;
      ParseP207(text, 0, b.view(), settings);
      EXPECT_EQ(b.events(), Pairs({{48 + 12 * octave, 12, 14}}))
          << text << " octave " << octave;
    }
  }
}

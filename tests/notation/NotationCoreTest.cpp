// Rules shared by the notations, the writer loop and the reader contract, checked
// across every notation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "notation/Notation.h"
#include "notation/PhoneTypes.h"
#include "tests/notation/NotationTestSupport.h"

using namespace notation;
using notation_test::Buffer;
using notation_test::Pairs;
using notation_test::Sjis;

namespace {

using Renderer = std::string (*)(const NoteEvent*, int);
using Reader = int (*)(const std::string&, std::size_t, const EventBuffer&,
                       const ReaderSettings&);

struct NotationCase {
  const char* name;
  int phoneType;
  Renderer render;
  Reader read;
  int ticksPerSixteenth;
};

const NotationCase kNotations[] = {
    {"doremi", kDoremi, RenderDoremi, ParseDoremi, 2},
    {"p206", kP206, RenderP206, ParseP206, 1},
    {"p207", kP207, RenderP207, ParseP207, 2},
    {"t", kTSeries, RenderTSeries, ParseTSeries, 1},
};

}  // namespace

TEST(KeyToNote, MapsTheEightKeysAndNothingElse) {
  const int expected[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int b = 0; b < 256; ++b) {
    const int want = (b >= '1' && b <= '8') ? expected[b - '1'] : 0;
    EXPECT_EQ(KeyToNote(std::uint8_t(b)), want) << "byte " << b;
  }
}

TEST(PhoneKeyTable, GivesTheKeyStringOfEachPitchClass) {
  const char* expected[] = {"1", "11", "2", "22", "3", "4", "44", "5", "55", "6", "66", "7"};
  for (int pc = 0; pc < 12; ++pc) EXPECT_STREQ(PhoneKeyTable(pc), expected[pc]) << pc;
  EXPECT_STREQ(PhoneKeyTable(-1), "");
  EXPECT_STREQ(PhoneKeyTable(12), "");
}

TEST(NeedsSeparator, KeepsApartKeysThatWouldRunTogether) {
  struct Case {
    int note, next;
    bool expected;
  };
  const Case cases[] = {
      {60, 60, true},   {60, 61, true},  {61, 60, true},  {62, 63, true},
      {60, 72, true},   // octaves play no part
      {60, 59, false},  // no wrap between 11 and 0
      {60, 62, false},  {69, 70, true},  {70, 71, true},  {70, 69, true},
      {65, 64, true},   // ファ then ミ: separated
      {64, 65, false},  // ミ then ファ: not
      {64, 64, true},   {64, 63, false}, {71, 71, true},  {71, 70, false},
      {71, 60, false},  {59, 71, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NeedsSeparator(std::uint8_t(c.note), std::uint8_t(c.next)), c.expected)
        << c.note << " then " << c.next;
  }
}

TEST(FindShortestInterval, IsTheShortestPositiveOnsetDistance) {
  Buffer b;
  EXPECT_EQ(FindShortestInterval(b.data(), 0), 9999);
  EXPECT_EQ(FindShortestInterval(nullptr, 10), 9999);
  b.Record({{60, 0}});
  EXPECT_EQ(FindShortestInterval(b.data(), b.count()), 9999);
  b.Record({{62, 6}, {64, 8}, {65, 20}});
  EXPECT_EQ(FindShortestInterval(b.data(), b.count()), 2);

  // Wrapped (negative) and zero distances are passed over, so the unit is never 0.
  b.Set(Pairs({{60, 65530, 65531}, {62, 2, 3}, {64, 2, 3}, {65, 9, 10}}));
  EXPECT_EQ(FindShortestInterval(b.data(), b.count()), 7);
  b.Set(Pairs({{60, 65530, 65531}, {62, 2, 3}, {64, 2, 3}}));
  EXPECT_EQ(FindShortestInterval(b.data(), b.count()), 9999);

  // Measured from each note to the next note, over every velocity-0 event between.
  b.Set({{0x90, 60, 100, 0}, {0x90, 62, 100, 3}, {0x90, 60, 0, 5}, {0x90, 62, 0, 6}});
  EXPECT_EQ(FindShortestInterval(b.data(), b.count()), 3);
  b.Set({{0x90, 60, 100, 0}, {0x90, 62, 100, 2}, {0x90, 60, 0, 4}, {0x90, 62, 0, 8},
         {0x90, 64, 100, 10}, {0x90, 64, 0, 11}});
  EXPECT_EQ(FindShortestInterval(b.data(), b.count()), 2);
  b.Set(Pairs({{60, 0, 1}, {60, 4, 5, 0}, {62, 8, 9}, {0, 12, 13, 0}, {64, 16, 17}}));
  EXPECT_EQ(FindShortestInterval(b.data(), b.count()), 8);
}

TEST(Writers, EmptyBufferGivesEmptyTextInEveryNotation) {
  Buffer b;
  for (const auto& n : kNotations) {
    EXPECT_EQ(n.render(b.data(), 0), "") << n.name;
    EXPECT_EQ(n.render(nullptr, 4), "") << n.name;
    EXPECT_EQ(n.render(b.data(), -3), "") << n.name;
  }
}

TEST(Writers, EdgeBuffersInEveryNotation) {
  struct Case {
    const char* what;
    std::vector<NoteEvent> events;
    const char* doremi;
    const char* p206;
    const char* p207;
    const char* t;
  };
  const Case cases[] = {
      // One note: the length 4.
      {"single note", Pairs({{60, 0, 1}}), "ド--", "1", "1*", "10"},
      // A tick that wrapped past 65535 gives a negative length, which counts as 0.
      {"wrapped tick", Pairs({{60, 65530, 65531}, {62, 2, 3}}), "ドレ--", "12", "12*", "120"},
      // Not alternating: a note lasts to the next note, whatever comes between.
      {"not alternating",
       {{0x90, 60, 100, 0}, {0x90, 62, 100, 2}, {0x90, 60, 0, 6}, {0x90, 62, 0, 7}},
       "ド-レ--", "120", "1**2*", "120"},
      {"overlapping notes",
       {{0x90, 60, 100, 0}, {0x90, 62, 100, 2}, {0x90, 60, 0, 4}, {0x90, 62, 0, 8},
        {0x90, 64, 100, 10}, {0x90, 64, 0, 11}},
       "ド-レ----ミ--", "1200030", "1**23*", "1200030"},
      // Silent steps and rests as the T series reader stores them: a silent step of
      // the note before holds it on; a rest (note 0) is written as one where the
      // notation has it, and P206 and T series text give its time to the note before.
      {"silent steps and rests",
       Pairs({{60, 0, 1}, {60, 2, 3, 0}, {62, 4, 5}, {0, 6, 7, 0}, {72, 8, 9}}),
       "ド--レ-/-ド2--", "12111", "1*2**0**11111*", "102080"},
      // The separator looks at the next note, not at a silent step before it.
      {"separator past a silent step",
       Pairs({{60, 0, 1}, {61, 2, 3, 0}, {64, 4, 5}}), "ド--ミ--", "13", "1*3*", "1030"},
      // Velocity-0 events are never notes, whatever their note number.
      {"only note-offs", {{0x90, 60, 0, 0}, {0x90, 62, 0, 1}}, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Buffer b;
    b.Set(c.events);
    EXPECT_EQ(RenderDoremi(b.data(), b.count()), Sjis(c.doremi));
    EXPECT_EQ(RenderP206(b.data(), b.count()), c.p206);
    EXPECT_EQ(RenderP207(b.data(), b.count()), c.p207);
    EXPECT_EQ(RenderTSeries(b.data(), b.count()), c.t);
  }
}

// A rest is a silent pair of note 0 (as an import stores a pause, or the T series
// reader a "0" step). Do-Re-Mi and P207 write it as a rest that keeps the notes after
// it in place; P206 and T series give its time to the note before. A note's own
// note-off, however far from the next note, is never a rest.
TEST(Writers, RestsInEveryNotation) {
  struct Case {
    const char* what;
    std::vector<NoteEvent> events;
    const char* doremi;
    const char* p206;
    const char* p207;
    const char* t;
  };
  const Case cases[] = {
      {"between notes", Pairs({{60, 0, 1}, {0, 4, 5, 0}, {62, 8, 9}}), "ド--/--レ--", "12",
       "1*0*2*", "100020"},
      {"a rest keeps the next note's separator away",
       Pairs({{60, 0, 1}, {0, 2, 3, 0}, {60, 4, 5}}), "ド-/-ド--", "1>1", "1**0**1*", "1010"},
      {"rests run together are one", Pairs({{60, 0, 1}, {0, 2, 3, 0}, {0, 4, 5, 0}, {62, 8, 9}}),
       "ド-/---レ--", "12", "1**0**>0*2*", "100020"},
      {"before the first note", Pairs({{0, 0, 1, 0}, {60, 4, 5}}), "/--ド--", "1", "0*1*", "10"},
      {"after the last note: nothing to keep in place", Pairs({{60, 0, 1}, {0, 4, 5, 0}}),
       "ド--", "1", "1*", "10"},
      {"long", Pairs({{60, 0, 1}, {0, 2, 3, 0}, {62, 40, 41}}),
       "ド-/-------------------レ--", "12", "1**0**>0*>0****2*", "1000000000000000000020"},
      {"a recording's gaps are no rests", Pairs({{60, 0, 1}, {62, 8, 9}}), "ド----レ--", "12",
       "12*", "100020"},
      // The note's own quarter rest key and the rest's key are kept apart.
      {"after a note's rest key", Pairs({{60, 0, 1}, {0, 12, 13, 0}, {62, 14, 15}}),
       "ド------/-レ--", "12", "1*0>0**2*", "100000020"},
      {"the note-off of a note 0 is no rest", Pairs({{0, 0, 1}, {60, 4, 5}}), "ド--ド--", "1>1",
       "111*>1*", "1010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Buffer b;
    b.Set(c.events);
    EXPECT_EQ(RenderDoremi(b.data(), b.count()), Sjis(c.doremi));
    EXPECT_EQ(RenderP206(b.data(), b.count()), c.p206);
    EXPECT_EQ(RenderP207(b.data(), b.count()), c.p207);
    EXPECT_EQ(RenderTSeries(b.data(), b.count()), c.t);
  }
}

TEST(Readers, EmptyTextEmptiesTheBufferAndStillGivesTheResolution) {
  for (const auto& n : kNotations) {
    Buffer b;
    b.Record({{60, 0}, {62, 2}});
    EXPECT_EQ(n.read("", 0, b.view(), {}), n.ticksPerSixteenth) << n.name;
    EXPECT_EQ(b.count(), 0) << n.name;
  }
}

TEST(Readers, StartPositionPastTheEndReadsNothing) {
  for (const auto& n : kNotations) {
    Buffer b;
    b.Record({{60, 0}});
    EXPECT_EQ(n.read("1010", 17, b.view(), {}), n.ticksPerSixteenth) << n.name;
    EXPECT_EQ(b.count(), 0) << n.name;
  }
}

TEST(Readers, AMissingBufferIsNeverTouched) {
  const std::string texts[] = {Sjis("ド-レ--"), "1>12030", "1*1*0", "112080"};
  ASSERT_EQ(std::size(texts), std::size(kNotations)) << "a text per notation";
  for (const auto& n : kNotations) {
    int count = 5;  // a count left over from before: the reader still empties it
    EXPECT_EQ(n.read(texts[n.phoneType], 0, EventBuffer{nullptr, &count}, {}),
              n.ticksPerSixteenth);
    EXPECT_EQ(count, 0) << n.name;
  }
}

TEST(Readers, StopStoringAtTheBufferLimit) {
  struct Case {
    int phoneType;
    std::string unit;  // one note of the notation, repeated
  };
  const Case cases[] = {{kDoremi, Sjis("ド-")}, {kP206, "12"}, {kP207, "12"}, {kTSeries, "12"}};
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < 1500; ++i) text += c.unit;
    Buffer b;
    int tps = 0;
    ASSERT_TRUE(ParseSongText(c.phoneType, text, b.view(), {}, tps));
    EXPECT_EQ(b.count(), kEventCapacity) << c.phoneType;
    for (int i = 1; i < b.count(); ++i) {
      ASSERT_LT(b.data()[i - 1].tick, b.data()[i].tick) << c.phoneType << " event " << i;
    }
  }
}

TEST(PhoneTypes, AreNumberedFromZeroAndNameThemselvesOnce) {
  // The menu and the edit dialog list the types by number; the converter takes them
  // by word.
  const char* const words[] = {"doremi", "p206", "p207", "t"};
  ASSERT_EQ(std::size(words), std::size_t(PhoneTypeCount()));
  std::set<std::string_view> lines, seenWords, entries, captions;
  std::set<unsigned> commands;
  for (int type = 0; type < PhoneTypeCount(); ++type) {
    const PhoneTypeInfo* row = FindPhoneType(type);
    ASSERT_NE(row, nullptr) << type;
    EXPECT_EQ(row->type, type);
    EXPECT_EQ(row->word, words[type]);
    EXPECT_TRUE(lines.insert(row->typeLine).second) << type;
    EXPECT_TRUE(seenWords.insert(row->word).second) << type;
    EXPECT_TRUE(entries.insert(row->listEntry).second) << type;
    EXPECT_TRUE(captions.insert(row->menuCaption).second) << type;
    EXPECT_TRUE(commands.insert(row->command).second) << type;
    EXPECT_NE(row->command, 0u) << type;
  }
}

TEST(RenderSongText, DispatchesOnThePhoneType) {
  ASSERT_EQ(std::size(kNotations), std::size_t(PhoneTypeCount())) << "a case per notation";
  Buffer b;
  b.Record({{60, 0}, {64, 4}, {67, 8}});
  for (const auto& n : kNotations) {
    std::string text = "old";
    EXPECT_TRUE(RenderSongText(n.phoneType, b.data(), b.count(), text));
    EXPECT_EQ(text, n.render(b.data(), b.count())) << n.name;
  }
  for (int type : {-1, PhoneTypeCount(), 100}) {
    std::string text = "old";
    EXPECT_FALSE(RenderSongText(type, b.data(), b.count(), text));
    EXPECT_EQ(text, "old");
  }
}

TEST(ParseSongText, DispatchesOnThePhoneTypeAndLeavesAllAloneForOthers) {
  for (const auto& n : kNotations) {
    Buffer b;
    int tps = 7;
    EXPECT_TRUE(ParseSongText(n.phoneType, "", b.view(), {}, tps));
    EXPECT_EQ(tps, n.ticksPerSixteenth) << n.name;
  }
  Buffer b;
  b.Record({{60, 0}});
  int tps = 7;
  EXPECT_FALSE(ParseSongText(PhoneTypeCount(), "1010", b.view(), {}, tps));
  EXPECT_EQ(tps, 7);
  EXPECT_EQ(b.count(), 2);

  EXPECT_TRUE(ParseSongText(kP206, "120", b.view(), {}, tps));
  EXPECT_EQ(tps, 1);
  EXPECT_EQ(b.events(), Pairs({{60, 2, 3}, {62, 4, 5}}));
}

// What a write followed by a read keeps: the notes that come back unchanged, with
// the first note-on at the notation's first tick.
TEST(WriteThenRead, KeepsTheNotesOfEachNotationsRange) {
  struct Case {
    int phoneType;
    int follower;  // distance to the note after the one under test
    unsigned firstTick;
    bool (*kept)(int note);
  };
  const Case cases[] = {
      {kDoremi, 4, 0, [](int n) { return n >= 60 && n <= 95; }},
      {kP206, 2, 2, [](int n) { return n >= 60 && n <= 83; }},
      {kP207, 8, 8, [](int n) { return n >= 48 && n <= 83; }},
      {kTSeries, 4, 0,
       [](int n) {
         const int pc = n % 12;
         const bool natural = pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 ||
                              pc == 9 || pc == 11;
         return (n >= 60 && n <= 71 && natural) || n == 72;
       }},
  };
  for (const Case& c : cases) {
    for (int note = 0; note < 128; ++note) {
      Buffer b;
      b.Record({{note, 0}, {60, unsigned(c.follower)}, {62, unsigned(2 * c.follower)}});
      std::string text;
      ASSERT_TRUE(RenderSongText(c.phoneType, b.data(), b.count(), text));
      Buffer back;
      int tps = 0;
      ASSERT_TRUE(ParseSongText(c.phoneType, text, back.view(), {}, tps));
      ASSERT_GE(back.count(), 2) << "type " << c.phoneType << " note " << note;
      const NoteEvent& first = back.data()[0];
      EXPECT_EQ(first.tick, c.firstTick) << "type " << c.phoneType << " note " << note;
      EXPECT_EQ(first.note == note, c.kept(note))
          << "type " << c.phoneType << " note " << note << " came back as " << int(first.note);
    }
  }
}

// The last note of a text comes back in every notation, whatever the shortest distance.
TEST(WriteThenRead, KeepsTheLastNoteInEveryNotation) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, unsigned>> presses;
  };
  const Case cases[] = {
      {"unit 4", {{60, 0}, {64, 4}, {67, 8}, {72, 16}}},
      {"one note", {{65, 0}}},
      {"sixteenths", {{60, 0}, {62, 2}, {64, 4}}},
  };
  for (const Case& c : cases) {
    for (const auto& n : kNotations) {
      Buffer b;
      b.Record(c.presses);
      const std::string text = n.render(b.data(), b.count());
      Buffer back;
      n.read(text, 0, back.view(), {});
      std::vector<int> notes;
      for (const NoteEvent& e : back.events()) {
        if (e.velocity != 0) notes.push_back(e.note);
      }
      std::vector<int> expected;
      for (const auto& press : c.presses) expected.push_back(press.first);
      EXPECT_EQ(notes, expected) << c.what << " in " << n.name << ": \"" << text << "\"";
    }
  }
}

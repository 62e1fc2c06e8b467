#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "notation/Notation.h"
#include "tests/notation/NotationTestSupport.h"

using namespace notation;
using notation_test::Buffer;
using notation_test::Note;
using notation_test::Pairs;
using notation_test::Sjis;

TEST(TSeries, WritesPerformances) {
  struct Case {
    std::vector<std::pair<int, unsigned>> presses;
    const char* text;
  };
  const Case cases[] = {
      {{{60, 0}, {60, 2}, {63, 4}, {72, 8}}, "112080"},
      {{{48, 0}, {84, 4}, {61, 6}}, "10110"},
      {{{60, 0}}, "10"},
      {{{71, 0}, {73, 2}, {64, 5}}, "7130"},
  };
  for (const Case& c : cases) {
    Buffer b;
    b.Record(c.presses);
    EXPECT_EQ(RenderTSeries(b.data(), b.count()), c.text);
  }
}

TEST(TSeries, WritesOneNote) {
  std::string text;
  for (int pc = 0; pc < 12; ++pc) AppendTSeriesNote(text, std::uint8_t(60 + pc), 2, 2);
  EXPECT_EQ(text, "112234455667");
  text.clear();
  AppendTSeriesNote(text, 84, 7, 2);  // only 72 is written "8"
  AppendTSeriesNote(text, 72, 0, 2);
  AppendTSeriesNote(text, 65, 9, 0);  // a step of 0 writes no further steps
  EXPECT_EQ(text, "1008" "4");
}

TEST(TSeries, ReadsText) {
  struct Case {
    const char* text;
    std::vector<Note> notes;
    int octave = 1;
  };
  const Case cases[] = {
      // 60; a silent repeat of 60; 62; a rest (note 0); 72.
      {"112080", {{60, 0, 1}, {60, 2, 3, 0}, {62, 4, 5}, {0, 6, 7, 0}, {72, 8, 9}}},
      {"10110", {{60, 0, 1}, {0, 2, 3, 0}, {60, 4, 5}, {60, 6, 7, 0}}},
      {"1", {}},
      {"10", {{60, 0, 1}}},
      {" 10", {{0, 0, 1, 0}, {60, 2, 3}}},
      {"1 1 0", {{60, 0, 1}, {60, 2, 3, 0}}},
      {"19190", {{60, 0, 1}, {60, 2, 3, 0}}},  // "9" does not keep them apart either
      {"1010", {{60, 0, 1}, {0, 2, 3, 0}, {60, 4, 5}}},
      {"80", {{72, 0, 1}}},
      {"10", {{60, 0, 1}}, 2},  // no octave offset in this notation
      {"10", {{60, 0, 1}}, 0},
  };
  for (const Case& c : cases) {
    Buffer b;
    ReaderSettings settings;
    settings.octave = c.octave;
    EXPECT_EQ(ParseTSeries(c.text, 0, b.view(), settings), 1);
    EXPECT_EQ(b.events(), Pairs(c.notes)) << "\"" << c.text << "\" octave " << c.octave;
  }
}

TEST(TSeries, KeepsItsTimingAtEitherResolution) {
  // One melody on the grid of eighths, as sixteenths from its start: ド レ ミ ファ ソ,
  // no digit twice in a row (a repeat would come back as a silent step).
  const std::vector<std::pair<int, unsigned>> melody = {
      {60, 0}, {62, 2}, {64, 6}, {65, 8}, {67, 14}};
  const auto record = [&](Buffer& b, int ticksPerSixteenth) {
    std::vector<std::pair<int, unsigned>> presses;
    for (const auto& [note, at] : melody) presses.push_back({note, at * ticksPerSixteenth});
    b.Record(presses);
    return ticksPerSixteenth;
  };
  // The melody written in another notation and read back into the buffer: the buffer
  // then holds it at that reader's resolution.
  const auto readFrom = [&](std::string (*render)(const NoteEvent*, int),
                            int (*parse)(const std::string&, std::size_t, const EventBuffer&,
                                         const ReaderSettings&),
                            int recordedAt) {
    return [=](Buffer& b) {
      Buffer recorded;
      record(recorded, recordedAt);
      return parse(render(recorded.data(), recorded.count()), 0, b.view(), {});
    };
  };
  struct Case {
    const char* what;
    std::function<int(Buffer&)> fill;  // fills the buffer, returns its ticks per sixteenth
    int ticksPerSixteenth;
  };
  const Case cases[] = {
      {"recorded at 1 tick per sixteenth", [&](Buffer& b) { return record(b, 1); }, 1},
      {"recorded at 2 ticks per sixteenth", [&](Buffer& b) { return record(b, 2); }, 2},
      {"read from Do-Re-Mi text", readFrom(RenderDoremi, ParseDoremi, 2), 2},
      {"read from P206 text", readFrom(RenderP206, ParseP206, 1), 1},
      {"read from P207 text", readFrom(RenderP207, ParseP207, 2), 2},
      {"read from T series text", readFrom(RenderTSeries, ParseTSeries, 1), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Buffer source;
    ASSERT_EQ(c.fill(source), c.ticksPerSixteenth);
    // Each step an eighth whatever the resolution; the last note two steps.
    const std::string text = RenderTSeries(source.data(), source.count(), c.ticksPerSixteenth);
    EXPECT_EQ(text, "120340050");
    std::string dispatched;
    ASSERT_TRUE(RenderSongText(kTSeries, source.data(), source.count(), dispatched,
                               c.ticksPerSixteenth));
    EXPECT_EQ(dispatched, text);

    // Read back at the T series resolution, every note starts where it started.
    Buffer back;
    ASSERT_EQ(ParseTSeries(text, 0, back.view(), {}), 1);
    std::vector<std::pair<int, unsigned>> sounded;
    for (const NoteEvent& e : back.events()) {
      if (e.velocity != 0) sounded.push_back({e.note, e.tick});
    }
    EXPECT_EQ(sounded, melody);
  }
}

TEST(TSeries, OnlyTheTextsFirstByteHasNoStepBeforeIt) {
  Buffer b;
  ParseTSeries("10", 1, b.view(), {});  // position 0 is never seen: "0" records a step
  EXPECT_EQ(b.events(), Pairs({{0, 0, 1, 0}}));
}

TEST(TSeries, ReadAndWrittenAgainKeepsTheLengths) {
  // A repeated digit holds its note on; a rest stays a rest where the notation has
  // one, and lengthens the note before it in P206 and T series text.
  Buffer b;
  ParseTSeries("112080", 0, b.view(), {});
  EXPECT_EQ(RenderTSeries(b.data(), b.count()), "102080");
  EXPECT_EQ(RenderDoremi(b.data(), b.count()), Sjis("ド--レ-/-ド2--"));
  EXPECT_EQ(RenderP206(b.data(), b.count()), "12111");
  EXPECT_EQ(RenderP207(b.data(), b.count()), "1*2**0**11111*");
}

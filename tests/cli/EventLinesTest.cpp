/*
 * Checks the text event-line format end to end. ParseEventLine sorts one line into an event, a
 * skip or an error with a message. ReadEventLines takes a whole string or a chunked ReadChunk
 * source, feeds each parsed event into an EventBuffer through AppendEvent, and reports either the
 * dropped-event count or the first bad line by its number. WriteEventLines turns a buffer back
 * into text. Kept ticks must rise strictly and stay below 65536, the buffer holds at most
 * kEventCapacity events, and reading stops early on a bad or overlong line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "cli/EventLines.h"

using convert::EventLine;
using convert::LineKind;

TEST(EventLines, ParsesOneLine) {
  struct Case {
    const char* line;
    LineKind kind;
    EventLine event;
    // Checked only for error cases, as a substring of the message, so each case names just the
    // part that matters.
    const char* errorPart;
  };
  // Fields split only on spaces and tabs, so commas make one field. Leading zeros are allowed, but
  // signs, hex and decimals are not. A '#' makes a comment only in the first column: indented it
  // is an error, and after four numbers it counts as a fifth field. The tick takes the full 32-bit
  // range up to 4294967295.
  const Case cases[] = {
      {"144 60 100 0", LineKind::kEvent, {144, 60, 100, 0}, ""},
      {"  144\t60  0   17  ", LineKind::kEvent, {144, 60, 0, 17}, ""},
      {"144 60 100 0\r", LineKind::kEvent, {144, 60, 100, 0}, ""},
      {"0 0 0 0", LineKind::kEvent, {0, 0, 0, 0}, ""},
      {"255 255 255 4294967295", LineKind::kEvent, {255, 255, 255, 4294967295u}, ""},
      {"0144 060 0100 000000000000000000012", LineKind::kEvent, {144, 60, 100, 12}, ""},
      {"", LineKind::kSkip, {}, ""},
      {" \t ", LineKind::kSkip, {}, ""},
      {"\r", LineKind::kSkip, {}, ""},
      {"# ticks-per-sixteenth 2", LineKind::kSkip, {}, ""},
      {"#", LineKind::kSkip, {}, ""},
      {" # indented", LineKind::kError, {}, "four numbers"},
      {"144 60 100", LineKind::kError, {}, "found 3"},
      {"144 60 100 0 5", LineKind::kError, {}, "found more"},
      {"144 60 100 0 # note", LineKind::kError, {}, "found more"},
      {"256 60 100 0", LineKind::kError, {}, "STATUS 256 is out of range 0-255"},
      {"144 999999999999999999999 100 0", LineKind::kError, {}, "NOTE"},
      {"144 60 300 0", LineKind::kError, {}, "VELOCITY 300"},
      {"144 60 100 4294967296", LineKind::kError, {}, "TICK 4294967296 is out of range"},
      {"144 60 100 -1", LineKind::kError, {}, "TICK is not a decimal number"},
      {"144 +60 100 1", LineKind::kError, {}, "NOTE is not a decimal number"},
      {"0x90 60 100 1", LineKind::kError, {}, "STATUS is not a decimal number: \"0x90\""},
      {"144 60 100 1.5", LineKind::kError, {}, "TICK"},
      {"144,60,100,1", LineKind::kError, {}, "found 1"},
      {"144 6\x83\x68 100 1", LineKind::kError, {}, "\"6?h\""},  // shown as plain ASCII
  };
  for (const Case& c : cases) {
    EventLine e;
    std::string error;
    const LineKind kind = convert::ParseEventLine(c.line, e, error);
    // Compared as int so a failure prints plain numbers for the kinds.
    EXPECT_EQ(int(kind), int(c.kind)) << c.line;
    // Fields are compared only when both sides say event, so a wrong kind gives one failure
    // instead of five.
    if (kind == LineKind::kEvent && c.kind == LineKind::kEvent) {
      EXPECT_EQ(e.status, c.event.status) << c.line;
      EXPECT_EQ(e.note, c.event.note) << c.line;
      EXPECT_EQ(e.velocity, c.event.velocity) << c.line;
      EXPECT_EQ(e.tick, c.event.tick) << c.line;
    }
    if (c.kind == LineKind::kError) {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.line << " gave: " << error;
    }
  }
}

// The explicit length keeps the trailing NUL. A NUL is not whitespace, so it neither ends the
// fourth number nor makes a line blank.
TEST(EventLines, AZeroByteIsNotABlank) {
  EventLine e;
  std::string error;
  EXPECT_EQ(convert::ParseEventLine(std::string_view("144 60 100 1\0", 13), e, error),
            LineKind::kError);
  EXPECT_EQ(convert::ParseEventLine(std::string_view("\0", 1), e, error), LineKind::kError);
}

namespace {

// Storage behind an EventBuffer. The view holds pointers into this struct, so AppendEvent and
// ReadEventLines write straight into events and count, and the Buffer must outlive every view
// taken from it.
struct Buffer {
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  EventBuffer view() { return {events.data(), &count}; }
};

}  // namespace

TEST(EventLines, ReadsLinesThroughAppendEvent) {
  Buffer b;
  b.count = 3;  // whatever was there goes
  std::string error;
  // Starts at -1 so the test can see that the reader set it.
  std::int64_t dropped = -1;
  ASSERT_TRUE(convert::ReadEventLines(
      "# performance\n144 60 100 4\n\n144 60 0 4\r\n144 62 100 3\n144 62 0 70000", b.view(),
      error, dropped))
      << error;
  // The note-off at 70000 would wrap: the performance ends before it, and the note-on
  // it would have ended goes too.
  EXPECT_EQ(dropped, 2);
  // Only the note-on and note-off of note 60 remain; the tick-3 note-on, lifted to 6, went with
  // the cut.
  ASSERT_EQ(b.count, 2);
  EXPECT_EQ(b.events[1].tick, 5);  // lifted above the event before it
}

// Each case is traced from the rule that a tick that would reach 65536 after lifting ends the
// performance. Every later line is counted as dropped, and a note-on left without its note-off is
// dropped too.
TEST(EventLines, StopAtTheLastEventBeforeTheTicksWrap) {
  const struct {
    const char* text;
    int count;           // events kept
    std::int64_t dropped;
  } cases[] = {
      {"144 60 100 0\n144 60 0 65535\n144 62 100 65536\n144 62 0 65537\n", 2, 2},
      // Lifted past the last tick by AppendEvent's rule.
      {"144 60 100 65534\n144 60 0 65535\n144 62 100 3\n", 2, 1},
      // A note-on whose note-off cannot follow goes with it; a program change stays.
      {"192 5 0 1\n144 60 100 65535\n144 60 0 65535\n", 1, 2},
      {"144 60 100 65535\n", 1, 0},
      // Once cut, later small ticks are not taken up again.
      {"144 60 100 0\n144 60 0 1\n144 62 100 70000\n144 64 100 5\n144 64 0 6\n", 2, 3},
      {"144 60 100 4294967295\n", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Buffer b;
    std::string error;
    std::int64_t dropped = -1;
    ASSERT_TRUE(convert::ReadEventLines(c.text, b.view(), error, dropped)) << error;
    EXPECT_EQ(b.count, c.count);
    EXPECT_EQ(dropped, c.dropped);
    // Every kept buffer must have strictly rising ticks, whatever lifting happened.
    for (int i = 1; i < b.count; ++i) EXPECT_GT(b.events[i].tick, b.events[i - 1].tick);
  }
  // A bad line after the cut is still found.
  Buffer b;
  std::string error;
  std::int64_t dropped = 0;
  EXPECT_FALSE(convert::ReadEventLines("144 60 100 70000\n144 60 x 0\n", b.view(), error, dropped));
  // rfind at position 0 is a starts-with test.
  EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
}

TEST(EventLines, NamesTheLineOfAnError) {
  Buffer b;
  std::string error;
  std::int64_t dropped = 0;
  EXPECT_FALSE(convert::ReadEventLines("144 60 100 0\n\n# x\n144 60 0\n144 1 1 1\n", b.view(),
                                       error, dropped));
  EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
}

TEST(EventLines, KeepsTheFirst2000Events) {
  std::string text;
  // Even i writes a note-on with velocity 100 and odd i its note-off, at ticks 0 to 2099. Cutting
  // after an even count never leaves a note-on without its note-off.
  for (int i = 0; i < 2100; ++i) text += "144 60 " + std::to_string(i % 2 ? 0 : 100) + " " +
                                         std::to_string(i) + "\n";
  Buffer b;
  std::string error;
  std::int64_t dropped = 0;
  ASSERT_TRUE(convert::ReadEventLines(text, b.view(), error, dropped));
  EXPECT_EQ(b.count, kEventCapacity);
  EXPECT_EQ(dropped, 100);
}

TEST(EventLines, WrittenLinesReadBackToTheSameBuffer) {
  Buffer b;
  AppendEvent(b.view(), 0x90, 60, 100, 0);
  AppendEvent(b.view(), 0x90, 60, 0, 65535);
  AppendEvent(b.view(), 0x80, 127, 255, 3);  // lifted past 65535: stored as 0
  AppendEvent(b.view(), 0xC0, 5, 0, 9);
  // The third argument comes out as the "# ticks-per-sixteenth 2" header line, and statuses are
  // written in decimal (0x90 as 144).
  const std::string text = convert::WriteEventLines(b.events.data(), b.count, 2);
  EXPECT_EQ(text, "# ticks-per-sixteenth 2\n144 60 100 0\n144 60 0 65535\n128 127 255 0\n"
                  "192 5 0 9\n");
  Buffer back;
  std::string error;
  std::int64_t dropped = 0;
  ASSERT_TRUE(convert::ReadEventLines(text, back.view(), error, dropped));
  // The event stored as 0 would be lifted past 65535 when read: reading stops there.
  ASSERT_EQ(back.count, 2);
  // The event stored as 0 and the program change after it are both dropped.
  EXPECT_EQ(dropped, 2);
  for (int i = 0; i < back.count; ++i) {
    EXPECT_EQ(back.events[i].status, b.events[i].status);
    EXPECT_EQ(back.events[i].note, b.events[i].note);
    EXPECT_EQ(back.events[i].velocity, b.events[i].velocity);
    EXPECT_EQ(back.events[i].tick, b.events[i].tick);
  }
}

namespace {

// Input handed out in pieces of `piece` bytes, as a stream gives it; counts what the
// reader took.
struct PiecewiseInput {
  std::string text;
  std::size_t piece;
  std::size_t taken = 0;

  // The lambda captures this, so the PiecewiseInput must outlive the read that uses it.
  convert::ReadChunk source() {
    return [this](char* chunk, std::size_t size) {
      // Bounded by the reader's chunk size, the piece size and what is left, so it returns 0 once
      // all of text is handed out.
      const std::size_t n = std::min({size, piece, text.size() - taken});
      text.copy(chunk, n, taken);
      taken += n;
      return n;
    };
  }
};

}  // namespace

// Pieces of 1, 2 and 5 bytes split numbers, tabs and the CR LF pair across chunks. The result must
// match a whole-string read: tick 4 lifted to 5, and the last note-off at 301.
TEST(EventLines, LinesSplitAcrossPiecesReadAsAWhole) {
  const std::string text =
      "# comment\r\n144 60 100 4\n\n  144\t60 0 4\r\n#\n144 62 100 300\n144 62 0 301";
  for (const std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(5)}) {
    PiecewiseInput input{text, piece};
    Buffer b;
    std::string error;
    std::int64_t dropped = -1;
    ASSERT_TRUE(convert::ReadEventLines(input.source(), b.view(), error, dropped)) << error;
    EXPECT_EQ(dropped, 0);
    ASSERT_EQ(b.count, 4) << "pieces of " << piece;
    EXPECT_EQ(b.events[1].tick, 5);
    EXPECT_EQ(b.events[3].tick, 301);
    EXPECT_EQ(b.events[3].velocity, 0);
  }
}

TEST(EventLines, StopsReadingAtTheFirstBadLine) {
  // A bad second line, then far more input than the reader may take.
  PiecewiseInput input{"144 60 100 0\nnoise\n" + std::string(8 << 20, '7'), 4096};
  Buffer b;
  std::string error;
  std::int64_t dropped = 0;
  EXPECT_FALSE(convert::ReadEventLines(input.source(), b.view(), error, dropped));
  EXPECT_EQ(error, "line 2: expected four numbers STATUS NOTE VELOCITY TICK, found 1");
  EXPECT_EQ(b.count, 1);
  // The first 4096-byte piece already holds the bad line, so the reader must not ask for a second.
  EXPECT_LE(input.taken, std::size_t(4096));
}

TEST(EventLines, CountsWhatFollowsAFullBufferAndStillChecksIt) {
  std::string text;
  // 5000 note-ons at ticks 0 to 4999; none needs lifting.
  for (int i = 0; i < 5000; ++i) text += "144 60 1 " + std::to_string(i) + "\n";
  Buffer b;
  std::string error;
  std::int64_t dropped = 0;
  ASSERT_TRUE(convert::ReadEventLines(text, b.view(), error, dropped));
  EXPECT_EQ(b.count, kEventCapacity);
  EXPECT_EQ(dropped, 3000);
  // The last kept tick is kEventCapacity - 1, which shows nothing was lifted or reordered.
  EXPECT_EQ(b.events[kEventCapacity - 1].tick, kEventCapacity - 1);

  EXPECT_FALSE(convert::ReadEventLines(text + "144 60 1\n", b.view(), error, dropped));
  EXPECT_EQ(error.rfind("line 5001: ", 0), 0u) << error;
  EXPECT_EQ(b.count, kEventCapacity);
}

TEST(EventLines, ALineWithoutEndIsRefusedOnceTooLong) {
  Buffer b;
  std::string error;
  std::int64_t dropped = 0;
  // The longest line kept still reads; a longer one is refused as soon as it is seen.
  const std::string longest =
      std::string(convert::kMaxEventLineBytes - 12, '0') + "144 60 100 7";
  ASSERT_TRUE(convert::ReadEventLines("# x\n" + longest + "\n", b.view(), error, dropped))
      << error;
  EXPECT_EQ(b.count, 1);

  PiecewiseInput zeros{"144 60 100 0\n" + std::string(8 << 20, '\0'), 1000};
  EXPECT_FALSE(convert::ReadEventLines(zeros.source(), b.view(), error, dropped));
  EXPECT_EQ(error, "line 2: longer than 65536 bytes");
  // The allowance is the limit plus two 1000-byte pieces, so the reader stops soon after the limit
  // instead of reading all 8 MiB.
  EXPECT_LE(zeros.taken, convert::kMaxEventLineBytes + 2000);

  // A comment is passed over without being kept, however long.
  const std::string comment = "#" + std::string(3 * convert::kMaxEventLineBytes, 'c');
  ASSERT_TRUE(convert::ReadEventLines(comment + "\n144 60 100 9\n" + comment, b.view(), error,
                                      dropped))
      << error;
  EXPECT_EQ(b.count, 1);
}

/*
 * Tests for the event buffer: AppendEvent stores one event at a time, wrapping ticks to 16 bits
 * and lifting any tick not above the last stored one. PlaceNote stores a note-on and its note-off
 * together or stores nothing. EveryNoteEnds checks that each note-on is followed by its own
 * note-off and names the first problem it finds. The last test reads a text whose second note
 * would end past the 16-bit clock, and checks the buffer the reader leaves.
 */
#include <gtest/gtest.h>

#include "notation/EventBuffer.h"
#include "tests/notation/NotationTestSupport.h"

using notation_test::Buffer;

// The ticks 4, 5, 4, 5, 20 are stored as 4, 5, 6, 7, 20. The second 4 is not above the last stored
// 5, so it becomes 6; the 5 after it is then not above 6, so it becomes 7. Note and velocity are
// kept as given.
TEST(AppendEvent, LiftsATickNotAboveTheLastToThatTickPlusOne) {
  Buffer b;
  AppendEvent(b.view(), 0x90, 60, 100, 4);
  AppendEvent(b.view(), 0x90, 60, 0, 5);
  AppendEvent(b.view(), 0x90, 62, 100, 4);  // a second press in the same pair of ticks
  AppendEvent(b.view(), 0x90, 62, 0, 5);
  AppendEvent(b.view(), 0x90, 64, 100, 20);
  ASSERT_EQ(b.count(), 5);
  const std::vector<unsigned> ticks = {4, 5, 6, 7, 20};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.data()[i].tick, ticks[i]) << "event " << i;
  EXPECT_EQ(b.data()[2].note, 62);
  EXPECT_EQ(b.data()[2].velocity, 100);
}

// 65535 is stored as is. The 3 is lifted to 65536, which wraps to 0. 70000 is then compared with
// the stored 0, not with 65536, so it is kept and wraps to 70000 - 65536 = 4464.
TEST(AppendEvent, StoresTicksIn16BitsAndComparesWithTheStoredTick) {
  Buffer b;
  AppendEvent(b.view(), 0x90, 60, 100, 65535);
  AppendEvent(b.view(), 0x90, 60, 0, 3);      // lifted to 65536, stored as 0
  AppendEvent(b.view(), 0x90, 62, 100, 70000);  // above the stored 0: kept, stored wrapped
  ASSERT_EQ(b.count(), 3);
  EXPECT_EQ(b.data()[1].tick, 0);
  EXPECT_EQ(b.data()[2].tick, 70000 - 65536);
}

// Once the buffer is full, further events are dropped and the last stored event stays unchanged.
TEST(AppendEvent, DropsEventsOnceTheBufferIsFull) {
  Buffer b;
  for (unsigned i = 0; i < kEventCapacity; ++i) AppendEvent(b.view(), 0x90, 60, 1, i);
  ASSERT_EQ(b.count(), kEventCapacity);
  AppendEvent(b.view(), 0x90, 99, 1, 5000);
  EXPECT_EQ(b.count(), kEventCapacity);
  EXPECT_EQ(b.data()[kEventCapacity - 1].note, 60);
}

// Storage without a count, or a count without storage, stores nothing; the size of a buffer
// without storage is 0.
TEST(AppendEvent, AMissingBufferStoresNothing) {
  int count = 0;
  AppendEvent(EventBuffer{nullptr, &count}, 0x90, 60, 100, 0);
  EXPECT_EQ(count, 0);
  NoteEvent one[1];
  AppendEvent(EventBuffer{one, nullptr}, 0x90, 60, 100, 0);  // no count: nothing to do
  EXPECT_EQ((EventBuffer{nullptr, &count}.size()), 0);
}

TEST(PlaceNote, StoresTheNoteAsGivenOrNothing) {
  Buffer b;
  EXPECT_TRUE(PlaceNote(b.view(), 60, 100, 0, 1));
  // The next note-on may share the tick of the note-off before it: the off goes first.
  EXPECT_TRUE(PlaceNote(b.view(), 62, 100, 1, 2));
  EXPECT_EQ(b.events(), notation_test::Pairs({{60, 0, 1}, {62, 1, 2}}));

  struct Case {
    const char* what;
    unsigned on, off;
  };
  // Each refused pair leaves the count at the 4 events already placed.
  const Case refused[] = {
      {"before the last event", 1, 3},
      {"note-off not after the note-on", 5, 5},
      {"note-off past the 16-bit clock", 65535, 65536},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(PlaceNote(b.view(), 64, 100, c.on, c.off)) << c.what;
    EXPECT_EQ(b.count(), 4) << c.what;
  }
  EXPECT_FALSE(PlaceNote(b.view(), 64, 0, 4, 5)) << "a note-on needs a velocity";

  // A note-on never shares a tick with a note-on: that one would not end first.
  Buffer on;
  on.Set({{0x90, 60, 100, 7}});
  EXPECT_FALSE(PlaceNote(on.view(), 62, 100, 7, 8));

  // Both events or neither: one free place is not enough.
  Buffer full;
  // This leaves exactly one free place, which the two-event pair below cannot fit in.
  for (unsigned i = 0; i + 1 < kEventCapacity; ++i) AppendEvent(full.view(), 0x90, 60, 0, i);
  EXPECT_FALSE(PlaceNote(full.view(), 60, 100, 5000, 5001));
  EXPECT_EQ(full.count(), kEventCapacity - 1);
}

TEST(EveryNoteEnds, HoldsForPairsAndFindsEveryNoteLeftSounding) {
  using notation_test::Pairs;
  struct Case {
    const char* what;
    std::vector<NoteEvent> events;
    bool holds;
  };
  std::vector<NoteEvent> sharedTick = Pairs({{60, 0, 1}, {62, 1, 2}});
  std::vector<NoteEvent> lastOnAlone = Pairs({{60, 0, 1}});
  lastOnAlone.push_back({0x90, 62, 100, 4});
  std::vector<NoteEvent> wrappedOff = Pairs({{60, 0, 1}, {62, 65534, 2}});
  // Here the third pair's ticks 3 and 4 fall below the wrapped 65535 before them.
  std::vector<NoteEvent> wrappedAfter = Pairs({{60, 0, 1}, {62, 65534, 65535}, {64, 3, 4}});
  const Case cases[] = {
      {"an empty buffer", {}, true},
      {"pairs", Pairs({{60, 0, 2}, {62, 4, 5}}), true},
      {"a note-off on the tick of the next note-on", sharedTick, true},
      {"silent steps: velocity 0 twice", {{0x90, 60, 0, 0}, {0x90, 60, 0, 1}}, true},
      {"past a wrapped tick nothing plays", wrappedAfter, true},
      {"a last note-on without its note-off", lastOnAlone, false},
      {"a note-off of another note", {{0x90, 60, 100, 0}, {0x90, 62, 0, 1}}, false},
      {"a note-off on its own note-on's tick", {{0x90, 60, 100, 3}, {0x90, 60, 0, 3}}, false},
      {"a note-off wrapped below its note-on", wrappedOff, false},
      {"a note-on after a note-on",
       {{0x90, 60, 100, 0}, {0x90, 62, 100, 1}, {0x90, 62, 0, 2}}, false},
      {"two note-offs on one tick",
       {{0x90, 60, 100, 0}, {0x90, 60, 0, 2}, {0x90, 62, 0, 2}}, false},
  };
  for (const Case& c : cases) {
    // The problem text is filled only when the check fails, and it is shown in the failure
    // message.
    std::string problem;
    EXPECT_EQ(EveryNoteEnds(c.events.data(), int(c.events.size()), &problem), c.holds)
        << c.what << ": " << problem;
    EXPECT_EQ(problem.empty(), c.holds) << c.what;
  }
}

TEST(EveryNoteEnds, ReadersStoreNoNoteTheClockCannotEnd) {
  // The second note would start at tick 65534 and end at 65536, past the 16-bit clock:
  // played, its note-off would never come.
  const std::string text = notation_test::Sjis("ド") + std::string(32767, '-') +
                           notation_test::Sjis("レ--");
  Buffer b;
  notation::ParseDoremi(text, 0, b.view(), notation::ReaderSettings{});
  // Only the first pair is stored, so the buffer still passes the check below.
  EXPECT_EQ(b.events(), notation_test::Pairs({{60, 0, 2}}));
  EXPECT_TRUE(EveryNoteEnds(b.data(), b.count()));
}

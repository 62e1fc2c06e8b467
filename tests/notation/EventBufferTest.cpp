#include <gtest/gtest.h>

#include "notation/EventBuffer.h"
#include "tests/notation/NotationTestSupport.h"

using notation_test::Buffer;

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

TEST(AppendEvent, StoresTicksIn16BitsAndComparesWithTheStoredTick) {
  Buffer b;
  AppendEvent(b.view(), 0x90, 60, 100, 65535);
  AppendEvent(b.view(), 0x90, 60, 0, 3);      // lifted to 65536, stored as 0
  AppendEvent(b.view(), 0x90, 62, 100, 70000);  // above the stored 0: kept, stored wrapped
  ASSERT_EQ(b.count(), 3);
  EXPECT_EQ(b.data()[1].tick, 0);
  EXPECT_EQ(b.data()[2].tick, 70000 - 65536);
}

TEST(AppendEvent, DropsEventsOnceTheBufferIsFull) {
  Buffer b;
  for (unsigned i = 0; i < kEventCapacity; ++i) AppendEvent(b.view(), 0x90, 60, 1, i);
  ASSERT_EQ(b.count(), kEventCapacity);
  AppendEvent(b.view(), 0x90, 99, 1, 5000);
  EXPECT_EQ(b.count(), kEventCapacity);
  EXPECT_EQ(b.data()[kEventCapacity - 1].note, 60);
}

TEST(AppendEvent, AMissingBufferStoresNothing) {
  int count = 0;
  AppendEvent(EventBuffer{nullptr, &count}, 0x90, 60, 100, 0);
  EXPECT_EQ(count, 0);
  NoteEvent one[1];
  AppendEvent(EventBuffer{one, nullptr}, 0x90, 60, 100, 0);  // no count: nothing to do
  EXPECT_EQ((EventBuffer{nullptr, &count}.size()), 0);
}

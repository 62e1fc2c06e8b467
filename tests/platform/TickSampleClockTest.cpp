// Where messages sent for transport ticks land on the sample clock: one anchor per run
// of the clock, the timer's spacing kept exactly, and the ways out when a tick comes too
// late or the anchor has gone stale.
#include <gtest/gtest.h>

#include <optional>

#include "platform/TickSampleClock.h"

using platform::TickSampleClock;
using platform::TickTime;
using namespace std::chrono_literals;

namespace {

constexpr double kRate = 48000;
constexpr int kDelay = 256;  // one audio period
const auto kT0 = std::chrono::steady_clock::time_point(100s);

struct Step {
  const char* what;
  std::chrono::milliseconds due;  // after kT0
  unsigned run;
  std::chrono::milliseconds lateness;
  std::uint64_t rendered;
  std::optional<std::uint64_t> frame;  // nullopt: at once
};

TEST(TickSampleClock, EachRunIsAnchoredOnceAndKeepsTheTimersSpacing) {
  const Step steps[] = {
      {"first tick: one delay past what is rendered", 0ms, 1, 1ms, 1000, 1256},
      {"62 ms later is 2976 frames later, however late and wherever the audio is", 62ms, 1,
       7ms, 3300, 1256 + 2976},
      {"a second message of the same tick", 62ms, 1, 8ms, 3400, 1256 + 2976},
      {"on time, with the audio a period further", 124ms, 1, 0ms, 6400, 1256 + 2 * 2976},
      {"a new run of the clock is anchored afresh", 500ms, 2, 2ms, 30000, 30256},
      {"its next tick follows that anchor", 537ms, 2, 3ms, 31000, 30256 + 1776},
      {"handled after its place was rendered: at once", 574ms, 2, 11ms, 34000, std::nullopt},
      {"and so is the rest of that tick", 574ms, 2, 11ms, 34000, std::nullopt},
      {"the late tick anchored the run again", 611ms, 2, 1ms, 35000, 34256 + 1776},
      {"later than the delay may take in: at once", 648ms, 2, 13ms, 36000, std::nullopt},
      {"and anchored by the next one", 685ms, 2, 0ms, 37000, 37256},
      {"an anchor further ahead than any lateness explains is dropped", 10685ms, 2, 0ms, 37500,
       37756},
  };
  TickSampleClock clock;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(clock.Place(TickTime{kT0 + s.due, s.run}, s.lateness, s.rendered, kDelay, kRate),
              s.frame);
  }
}

TEST(TickSampleClock, ResetForgetsTheAnchor) {
  TickSampleClock clock;
  ASSERT_EQ(clock.Place(TickTime{kT0, 1}, 0ms, 0, kDelay, kRate), 256u);
  clock.Reset();
  EXPECT_EQ(clock.Place(TickTime{kT0 + 62ms, 1}, 0ms, 5000, kDelay, kRate), 5256u);
}

}  // namespace

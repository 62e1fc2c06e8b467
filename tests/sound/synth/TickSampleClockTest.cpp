// Where messages sent for transport ticks land on the sample clock: the run's lookahead
// after their due time, the timer's spacing kept exactly, the places held to a sample
// clock that drifts from the steady clock, and the ways out when a tick comes too late
// or the anchor has gone stale. All on made-up clocks: nothing here waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "sound/synth/TickSampleClock.h"

using platform::SampleClockLoop;
using platform::TickSampleClock;
using platform::TickTime;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kRate = 48000;
constexpr int kPeriod = 256;  // one audio period
constexpr auto kLookahead = 50ms;
constexpr std::uint64_t kLookaheadFrames = 2400;
const auto kT0 = Clock::time_point(100s);

struct Step {
  const char* what;
  std::chrono::milliseconds due;  // after kT0
  unsigned run;
  std::chrono::milliseconds lateness;
  std::uint64_t rendered;
  std::optional<std::uint64_t> frame;  // nullopt: at once
  std::chrono::milliseconds lookahead = kLookahead;
};

// Rendered by hand, with no output timing the sample clock: each run stands on what is
// rendered when its first tick comes.
TEST(TickSampleClock, EachRunIsAnchoredOnceAndKeepsTheTimersSpacing) {
  const Step steps[] = {
      {"first tick: the lookahead past what is rendered", 0ms, 1, 1ms, 1000,
       1000 + kLookaheadFrames},
      {"62 ms later is 2976 frames later, however late and wherever the audio is", 62ms, 1,
       7ms, 3300, 3400 + 2976},
      {"a second message of the same tick", 62ms, 1, 8ms, 3400, 3400 + 2976},
      {"on time, with the audio a period further", 124ms, 1, 0ms, 6400, 3400 + 2 * 2976},
      {"a new run of the clock is anchored afresh", 500ms, 2, 2ms, 30000,
       30000 + kLookaheadFrames},
      {"its next tick follows that anchor", 537ms, 2, 3ms, 31000, 32400 + 1776},
      {"handled after its place was rendered: at once", 574ms, 2, 49ms, 36000, std::nullopt},
      {"and so is the rest of that tick", 574ms, 2, 49ms, 36000, std::nullopt},
      {"the tick after it keeps its place", 611ms, 2, 1ms, 36200, 32400 + 3 * 1776},
      {"a place further ahead than the lookahead explains is dropped", 10611ms, 2, 0ms, 37500,
       37500 + kLookaheadFrames},
      {"the output's period grew past the lookahead: anchored afresh with a longer one",
       10648ms, 2, 0ms, 40000, 40000 + 4800, 100ms},
      {"which the run keeps when the period shrinks again", 10685ms, 2, 0ms, 42000,
       40000 + 4800 + 1776},
  };
  TickSampleClock clock;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const TickTime tick{kT0 + s.due, s.run};
    EXPECT_EQ(clock.Place(tick, tick.due + s.lateness, s.rendered, s.lookahead, kPeriod, kRate),
              s.frame);
  }
  EXPECT_EQ(clock.corrections(), 0);
}

TEST(TickSampleClock, ResetForgetsTheAnchor) {
  TickSampleClock clock;
  ASSERT_EQ(clock.Place(TickTime{kT0, 1}, kT0, 0, kLookahead, kPeriod, kRate), kLookaheadFrames);
  clock.Reset();
  EXPECT_EQ(clock.Place(TickTime{kT0 + 62ms, 1}, kT0 + 62ms, 5000, kLookahead, kPeriod, kRate),
            5000 + kLookaheadFrames);
}

// An audio output whose sample clock runs `ppm` parts per million fast (negative: slow)
// against the steady clock, pulling 256 frames a period; its thread wakes for each
// period up to `wakeJitter` late. A looping playback sends a tick every 62 ms for ten
// minutes, the UI thread handling each up to 40 ms late (what the lookahead takes in).
struct DriftRun {
  double ppm;
  double rate;
  std::chrono::microseconds wakeJitter;
};
struct DriftResult {
  int late = 0;           // ticks whose place was already rendered
  int anchors = 0;
  int corrections = 0;
  double minHeardMs = 1e9, maxHeardMs = -1e9;  // due time to sound, on the sample clock
  std::vector<std::int64_t> spacings;          // frames from each place to the next
};

DriftResult RunDrift(const DriftRun& r) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> wake(0, double(r.wakeJitter.count()));
  std::uniform_real_distribution<double> uiLate(0, 40);
  const double framesPerSecond = r.rate * (1 + r.ppm * 1e-6);
  const Clock::time_point start = Clock::time_point(1000s);
  // When the sample clock reaches frame f, in steady time.
  auto timeOfFrame = [&](double f) {
    return start + std::chrono::nanoseconds(std::int64_t(f / framesPerSecond * 1e9));
  };
  const auto lookahead = std::chrono::nanoseconds(std::int64_t(kPeriod * 1e9 / r.rate)) + 45ms;
  const auto tickLength = 62ms;

  TickSampleClock clock;
  DriftResult result;
  std::uint64_t rendered = 0;
  Clock::time_point nextWake = timeOfFrame(0);
  // The output runs a second before the playback starts, as it does from start-up.
  const Clock::time_point playStart = start + 1s;
  const int ticks = int(600s / tickLength);
  std::optional<std::uint64_t> previous;
  for (int n = 0; n < ticks; ++n) {
    const Clock::time_point due = playStart + (n + 1) * tickLength;
    const Clock::time_point handled =
        due + std::chrono::microseconds(std::int64_t(uiLate(random) * 1000));
    // Every period that starts before the tick is handled is pulled first.
    while (nextWake <= handled) {
      clock.loop().PeriodStarted(nextWake, rendered, kPeriod, r.rate);
      rendered += kPeriod;
      nextWake = timeOfFrame(double(rendered)) +
                 std::chrono::microseconds(std::int64_t(wake(random)));
    }
    const std::optional<std::uint64_t> place =
        clock.Place(TickTime{due, 1, tickLength}, handled, rendered, lookahead, kPeriod, r.rate);
    if (!place) {
      ++result.late;
      previous.reset();
      continue;
    }
    const double heardMs =
        std::chrono::duration<double, std::milli>(timeOfFrame(double(*place)) - due).count();
    result.minHeardMs = std::min(result.minHeardMs, heardMs);
    result.maxHeardMs = std::max(result.maxHeardMs, heardMs);
    if (previous) result.spacings.push_back(std::int64_t(*place) - std::int64_t(*previous));
    previous = place;
  }
  result.anchors = clock.anchors();
  result.corrections = clock.corrections();
  return result;
}

// Ten minutes of looping playback on sample clocks that keep time, run 200 ppm fast or
// 200 ppm slow (twice what sound cards are rated for), at 48 and 44.1 kHz, with an
// output thread that wakes up to 1 ms late. No tick ever misses its place and the run
// is never anchored afresh: every note is heard the lookahead after its due time, give
// or take a block and the output's wake-up. A clock that keeps time never moves the
// places, so the ticks keep the timer's spacing to the frame; a drifting one moves them
// a block at a time, as often as the drift asks and no more.
TEST(TickSampleClock, TenMinutesOnADriftingSampleClockNeverAnchorAfresh) {
  const DriftRun runs[] = {
      {0, 48000, 1000us},   {200, 48000, 1000us},  {-200, 48000, 1000us},
      {0, 44100, 1000us},   {200, 44100, 1000us},  {-200, 44100, 1000us},
      {0, 48000, 3000us},   {-200, 48000, 3000us},
  };
  for (const DriftRun& r : runs) {
    SCOPED_TRACE(testing::Message() << r.ppm << " ppm at " << r.rate << " Hz, wake-up jitter "
                                    << r.wakeJitter.count() << " us");
    const DriftResult result = RunDrift(r);
    EXPECT_EQ(result.late, 0);
    EXPECT_EQ(result.anchors, 1);
    const double lookaheadMs = kPeriod * 1000.0 / r.rate + 45;
    const double blockMs = TickSampleClock::kBlockFrames * 1000.0 / r.rate;
    // The loop takes the output's wake-up for the sample clock's own time: the notes
    // come up to that much early.
    EXPECT_GT(result.minHeardMs, lookaheadMs - blockMs - double(r.wakeJitter.count()) / 1000 - 1);
    EXPECT_LT(result.maxHeardMs, lookaheadMs + blockMs + 1);
    // 62 ms of steady time in frames of the nominal rate: 2976 at 48 kHz, 2734.2 at 44.1.
    const double exact = 0.062 * r.rate;
    const int steps = int(std::count_if(result.spacings.begin(), result.spacings.end(),
                                        [&](std::int64_t s) { return std::abs(s - exact) > 1; }));
    if (r.ppm == 0) {
      EXPECT_EQ(result.corrections, 0);
      EXPECT_EQ(steps, 0);
    } else {
      // The drift over ten minutes, in blocks: 200 ppm of 600 s is 120 ms.
      const double driftBlocks = std::abs(r.ppm) * 1e-6 * 600 * r.rate / TickSampleClock::kBlockFrames;
      EXPECT_NEAR(result.corrections, driftBlocks, 2);
      EXPECT_EQ(steps, result.corrections);
      for (std::int64_t s : result.spacings)
        EXPECT_LE(std::abs(s - exact), TickSampleClock::kBlockFrames + 1);
    }
  }
}

// The loop itself: where it puts the output at any moment, against a sample clock 150
// ppm slow whose thread wakes up to 2 ms late, and what it does when the output stands
// still.
TEST(SampleClockLoop, FollowsTheOutputsPositionOnADriftingSampleClock) {
  const double framesPerSecond = kRate * (1 - 150e-6);
  const Clock::time_point start = Clock::time_point(50s);
  auto timeOfFrame = [&](double f) {
    return start + std::chrono::nanoseconds(std::int64_t(f / framesPerSecond * 1e9));
  };
  std::mt19937 random(3);
  std::uniform_real_distribution<double> wake(0, 2000);
  SampleClockLoop loop;
  EXPECT_FALSE(loop.locked(start));
  std::uint64_t rendered = 0;
  double worstFrames = 0;
  for (int k = 0; k < 60 * int(kRate) / kPeriod; ++k) {
    const auto woke =
        timeOfFrame(double(rendered)) + std::chrono::microseconds(std::int64_t(wake(random)));
    loop.PeriodStarted(woke, rendered, kPeriod, kRate);
    rendered += kPeriod;
    // After ten seconds: the output's position half a period on, against the truth
    // (which the wake-up delays by a millisecond on average).
    if (k * kPeriod > 10 * kRate) {
      const auto t = woke + 2ms;
      const double truth = double(rendered - kPeriod) +
                           std::chrono::duration<double>(t - 1ms - timeOfFrame(double(rendered - kPeriod))).count() *
                               framesPerSecond;
      worstFrames = std::max(worstFrames, std::abs(loop.frameAt(t) - truth));
    }
  }
  EXPECT_TRUE(loop.locked(timeOfFrame(double(rendered))));
  EXPECT_LT(worstFrames, 48) << "a millisecond";
  const double measured = loop.framesPerSecond();
  // An output that stands still for a while is no longer followed.
  EXPECT_FALSE(loop.locked(timeOfFrame(double(rendered)) + 1s));
  // A stall of a third of a second: the loop starts again from the period after it,
  // keeping the rate it measured.
  const auto after = timeOfFrame(double(rendered)) + 330ms;
  loop.PeriodStarted(after, rendered, kPeriod, kRate);
  EXPECT_NEAR(loop.frameAt(after), double(rendered), 0.5);
  EXPECT_EQ(loop.framesPerSecond(), measured);
}

}  // namespace

#pragma once
// Where a message sent for a transport tick sounds on the synth's sample clock.
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/TickTime.h"

namespace platform {

/// @brief Follows the audio output's sample clock against the steady clock with a
/// second-order delay-locked loop fed the start of every period the output pulls: it
/// tells at which frame the output stands at any moment, however its crystal drifts
/// from the system clock and however late its thread wakes.
class SampleClockLoop {
 public:
  using Clock = std::chrono::steady_clock;

  /// Bandwidth of the loop: it follows a change of the sample clock's rate within a
  /// few seconds, and smooths the wake-up jitter of the output's thread to a few frames.
  static constexpr double kBandwidthHz = 0.5;

  /// The output begins a period of `frames` frames at `now`, `rendered` frames into its
  /// stream. A period that does not follow the last one (frames rendered in between, a
  /// new period size) or comes far from when the loop expected it (a stall, an xrun)
  /// starts the loop afresh from it, keeping the rate it measured.
  void PeriodStarted(Clock::time_point now, std::uint64_t rendered, int frames, double rate);
  /// Forgets what it followed (the output stopped), rate included.
  void Forget();

  /// Whether it follows an output that pulled a period lately (within a few periods of
  /// `now`, before or after): only then can frameAt be trusted.
  bool locked(Clock::time_point now) const;
  /// The frame, in the output's stream, at which the output stands at `t`.
  double frameAt(Clock::time_point t) const;
  /// Frames per second of the steady clock the output is measured to play; 0 before
  /// any period.
  double framesPerSecond() const { return m_secondsPerFrame > 0 ? 1.0 / m_secondsPerFrame : 0; }

 private:
  void restart(double now, std::uint64_t rendered, int frames);

  bool m_running = false;
  double m_secondsPerFrame = 0;  // the filtered length of a frame; kept across restarts
  // The filtered start of the current period and the predicted start of the next one,
  // in seconds of the steady clock, with the frames they stand for.
  double m_t0 = 0, m_t1 = 0;
  std::uint64_t m_f0 = 0, m_f1 = 0;
  int m_frames = 0;
};

/// @brief Maps the due times of ticks to sample positions. A message of a tick sounds
/// the run's lookahead after the tick is due: the lookahead is fixed for a run of the
/// clock, and long enough for both the output's period and the lateness of the thread
/// that handles the ticks, so that every tick handled within it lands on its own place
/// whatever that lateness.
///
/// Within a run the ticks keep the timer's spacing at the output's nominal rate, to the
/// frame: a loop whose length is a whole number of the synth's blocks has the same
/// length on every pass. While the output runs, the places are held to the sample
/// clock the loop measures: when they have drifted from it by more than a block, they
/// move back by whole blocks, so that a long run never falls behind a sample clock
/// that runs fast, nor ahead of one that runs slow.
///
/// A tick handled so late that its place is already rendered plays at once, after what
/// waits; the ticks after it keep their places.
class TickSampleClock {
 public:
  using Clock = std::chrono::steady_clock;

  /// The synth's block: it starts notes only at multiples of these frames.
  static constexpr int kBlockFrames = 64;

  /// The frame at which a message of tick `tick` sounds, handled at `now` when
  /// `rendered` frames have been rendered; nullopt: as soon as it can, after every
  /// message sent before it (BuiltinSynth keeps that order). `lookahead` is the
  /// run's lookahead, taken at the run's first tick; `periodFrames` the output's period
  /// and `rate` its nominal rate.
  std::optional<std::uint64_t> Place(const TickTime& tick, Clock::time_point now,
                                     std::uint64_t rendered, std::chrono::nanoseconds lookahead,
                                     int periodFrames, double rate);
  /// Forgets the run: the next tick anchors afresh.
  void Reset() { m_run.reset(); }

  /// The output's side: see SampleClockLoop.
  SampleClockLoop& loop() { return m_loop; }
  const SampleClockLoop& loop() const { return m_loop; }

  /// How many times the places of the current run were moved to follow the sample
  /// clock, and how many times the run was anchored afresh.
  int corrections() const { return m_run ? m_run->corrections : 0; }
  int anchors() const { return m_anchors; }

 private:
  struct Run {
    unsigned id = 0;
    TickTime first;                  // the run's first tick
    double base = 0;                 // the frame its messages sound at
    std::int64_t shift = 0;          // whole blocks the places moved to follow the clock
    std::chrono::nanoseconds lookahead{0};
    bool followsLoop = false;        // anchored on the loop, and held to it
    int corrections = 0;
  };
  void anchor(const TickTime& tick, Clock::time_point now, std::uint64_t rendered,
              std::chrono::nanoseconds lookahead, double rate);

  SampleClockLoop m_loop;
  std::optional<Run> m_run;
  int m_anchors = 0;
};

}  // namespace platform

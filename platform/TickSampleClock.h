#pragma once
// Where a message sent for a transport tick sounds on the synth's sample clock.
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/TickTime.h"

namespace platform {

/// @brief Maps the due times of ticks to sample positions with one anchor per run: the
/// first tick's due time stands for a position `delay` frames past what has been
/// rendered when it is handled, and every later tick lies (due - due0) x rate after it.
/// The spacing on the sample clock is then that of the timer's deadlines, whatever the
/// lateness of the thread that handles the ticks or of the audio callbacks.
///
/// A tick that is handled so late that its place has already been rendered plays at
/// once and anchors the run afresh, so that the ticks after it take in that lateness. A tick handled later than kMaxAbsorbedLateness plays at once and anchors
/// nothing: one stall must not leave the rest of the run late by as much.
class TickSampleClock {
 public:
  /// The most lateness an anchor takes in. With the delay it stays well below the
  /// shortest tick (37 ms), so that a key struck on a click heard still finds the clock
  /// on that click's tick.
  static constexpr std::chrono::milliseconds kMaxAbsorbedLateness{12};

  /// The frame at which a message of tick `tick` sounds, handled `lateness` after the
  /// tick's due time when `rendered` frames have been rendered; nullopt: as soon as it
  /// can, after every message sent before it (BuiltinSynth keeps that order).
  std::optional<std::uint64_t> Place(const TickTime& tick, std::chrono::nanoseconds lateness,
                                     std::uint64_t rendered, int delayFrames, double rate);
  /// Forgets the anchor: the next tick anchors afresh.
  void Reset() {
    m_anchor.reset();
    m_atOnce.reset();
  }

 private:
  struct Anchor {
    TickTime tick;
    std::uint64_t frame = 0;
  };
  std::optional<Anchor> m_anchor;
  // The tick whose messages play at once: all the messages of one tick sound together.
  std::optional<TickTime> m_atOnce;
};

}  // namespace platform

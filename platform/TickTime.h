#pragma once
// The transport tick a MIDI message is sent for.
#include <chrono>
#include <cstdint>

#include "midi/Midi.h"

namespace platform {

/// @brief The tick a message is sent for: its due time (the timer's absolute deadline
/// on the steady clock), the run of the clock it belongs to (each start of the timer
/// is a new run), the clock's period, the time from one tick to the next (zero when
/// unknown), and the run's lookahead: how long after its due time a tick is heard on a
/// device that keeps its own clock, fixed for the run when it starts (zero: the
/// device's own).
struct TickTime {
  std::chrono::steady_clock::time_point due;
  unsigned run = 0;
  std::chrono::nanoseconds period{0};
  std::chrono::nanoseconds lookahead{0};
  bool operator==(const TickTime&) const = default;

  /// A tick handled at or after the due time of the next one was missed: the handler
  /// stood still for longer than a tick (a stall of the program, or of the timer, which
  /// then delivers the ticks it owes in one burst).
  bool missed(std::chrono::nanoseconds lateness) const {
    return period.count() > 0 && lateness >= period;
  }
};

/// Whether a message starts a note (a note-on of non-zero velocity). A missed tick drops
/// these and keeps the rest: a melody picks up again at the tick that is due, instead of
/// playing every note it missed in one burst, and every note it had started still ends.
inline bool StartsNote(std::uint8_t status, std::uint8_t data2) {
  return midi::Kind(status) == midi::kNoteOn && data2 != 0;
}

}  // namespace platform

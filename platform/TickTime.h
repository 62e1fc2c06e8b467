#pragma once
// The transport tick a MIDI message is sent for.
#include <chrono>

namespace platform {

/// @brief The tick a message is sent for: its due time (the timer's absolute deadline
/// on the steady clock) and the run of the clock it belongs to (each start of the timer
/// is a new run).
struct TickTime {
  std::chrono::steady_clock::time_point due;
  unsigned run = 0;
  bool operator==(const TickTime&) const = default;
};

}  // namespace platform

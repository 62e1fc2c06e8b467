#pragma once
#include <cstdint>

#include "notation/NoteEvent.h"

/// @brief The event buffer as the program holds it: storage owned by the view and the
/// count held in the transport record. A null `events` means the buffer could not be
/// obtained; then nothing is ever stored and the count stays 0.
struct EventBuffer {
  NoteEvent* events = nullptr;  // room for kEventCapacity events, or null
  int* count = nullptr;         // number of valid events

  int size() const { return (events && count) ? *count : 0; }
  void clear() const {
    if (count) *count = 0;
  }
};

/// Appends one event, keeping ticks strictly increasing: a tick not above the last
/// event's is lifted to that tick + 1. A full (or missing) buffer drops the event.
void AppendEvent(const EventBuffer& buffer, std::uint8_t status, std::uint8_t note,
                 std::uint8_t velocity, std::uint32_t tick);

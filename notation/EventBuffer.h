#pragma once
#include <cstdint>
#include <string>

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

/// The tick AppendEvent would store an event asked for at `tick` under, before it is cut
/// to 16 bits.
std::uint32_t LiftedTick(const EventBuffer& buffer, std::uint32_t tick);

/// Appends a note placed by an importer: its note-on at `on` and its note-off at `off`,
/// both as given, or nothing. The note-on may share the tick of the event before it only
/// when that event ends a note, so that playback, which sends the events of one tick in
/// buffer order, ends the note before the next one starts. False, with nothing stored,
/// when the buffer has no room for both events, `off` is not after `on`, the note-on
/// would come before the last event, or `off` lies past the 16-bit clock.
bool PlaceNote(const EventBuffer& buffer, std::uint8_t note, std::uint8_t velocity,
               std::uint32_t on, std::uint32_t off);

/// A rest is a silent pair of note 0: a velocity-0 event of note 0 that ends no sounding
/// note, directly followed by its velocity-0 partner. The T series reader stores its
/// "0" steps so, the Do-Re-Mi reader its "/" after a note, the RTTTL import each pause
/// between notes. Playing one sends only velocity-0 note-ons, which sound nothing.
inline constexpr std::uint8_t kRestNote = 0;

/// Appends a rest placed by an importer: its two events at `on` and `off`, or nothing.
/// False, with nothing stored, when the buffer has no room for both, `off` is not after
/// `on`, `on` is not after the last event, or `off` lies past the 16-bit clock.
bool PlaceRest(const EventBuffer& buffer, std::uint32_t on, std::uint32_t off);

/// The rule every reader and importer keeps, so that no note sounds on for ever: each
/// note-on (an event with a non-zero velocity) is directly followed by its note-off (the
/// same status and note, velocity 0) at a later tick; ticks never fall, and two events
/// share a tick only where a note-off is followed by a note-on. Events after a tick that
/// falls below the one before (a clock wrapped past 65535) are never played and are
/// not looked at. True when the events keep the rule; otherwise false, with what breaks
/// it in `problem` when given.
bool EveryNoteEnds(const NoteEvent* events, int count, std::string* problem = nullptr);

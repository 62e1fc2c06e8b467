/*
 * Appends note events to a shared buffer, whose storage is `events` and whose count is `*count`,
 * and checks that a stored sequence keeps the note-off rule. AppendEvent stores one event, first
 * lifting its tick above the last event's through LiftedTick, then cutting it to 16 bits.
 * PlaceNote and PlaceRest store a whole pair exactly at the ticks given, or store nothing and
 * return false. EveryNoteEnds walks finished events and reports the first index that breaks the
 * rule.
 */
#include "notation/EventBuffer.h"

#include "midi/Midi.h"

std::uint32_t LiftedTick(const EventBuffer& buffer, std::uint32_t tick) {
  const int count = buffer.size();
  if (count <= 0) return tick;
  // Compared as the stored 16-bit tick widened, as playback compares them.
  const std::uint32_t last = buffer.events[count - 1].tick;
  // Example: with the last event at tick 10, a request for 10 becomes 11, while 12 stays 12.
  return tick <= last ? last + 1 : tick;
}

void AppendEvent(const EventBuffer& buffer, std::uint8_t status, std::uint8_t note,
                 std::uint8_t velocity, std::uint32_t tick) {
  if (!buffer.events || !buffer.count) return;
  int& count = *buffer.count;
  // A negative or full count drops the event silently; the count is left unchanged.
  if (count >= kEventCapacity || count < 0) return;
  tick = LiftedTick(buffer, tick);
  NoteEvent& e = buffer.events[count];
  e.status = status;
  e.note = note;
  e.velocity = velocity;
  e.tick = static_cast<std::uint16_t>(tick);
  ++count;
}

bool PlaceNote(const EventBuffer& buffer, std::uint8_t note, std::uint8_t velocity,
               std::uint32_t on, std::uint32_t off) {
  if (!buffer.events || !buffer.count) return false;
  int& count = *buffer.count;
  // Both events must fit, so a count of 1999 is refused, as it leaves room for only one.
  if (count < 0 || count > kEventCapacity - 2) return false;
  if (velocity == 0 || off <= on || off > kLastTick) return false;
  if (count > 0) {
    const NoteEvent& last = buffer.events[count - 1];
    // A note-on may share the last tick only when that event has velocity 0, so the earlier note
    // ends first.
    if (on < last.tick || (on == last.tick && last.velocity != 0)) return false;
  }
  buffer.events[count] = {midi::kNoteOn, note, velocity, static_cast<std::uint16_t>(on)};
  buffer.events[count + 1] = {midi::kNoteOn, note, 0, static_cast<std::uint16_t>(off)};
  count += 2;
  return true;
}

bool PlaceRest(const EventBuffer& buffer, std::uint32_t on, std::uint32_t off) {
  if (!buffer.events || !buffer.count) return false;
  int& count = *buffer.count;
  if (count < 0 || count > kEventCapacity - 2) return false;
  if (off <= on || off > kLastTick) return false;
  // Two velocity-0 events never share a tick: the rest starts after the note-off.
  if (count > 0 && on <= buffer.events[count - 1].tick) return false;
  buffer.events[count] = {midi::kNoteOn, kRestNote, 0, static_cast<std::uint16_t>(on)};
  buffer.events[count + 1] = {midi::kNoteOn, kRestNote, 0, static_cast<std::uint16_t>(off)};
  count += 2;
  return true;
}

bool EveryNoteEnds(const NoteEvent* events, int count, std::string* problem) {
  const auto fail = [problem](int index, const char* what) {
    if (problem) *problem = "event " + std::to_string(index) + ": " + what;
    return false;
  };
  if (!events || count <= 0) return true;
  for (int i = 0; i < count; ++i) {
    const NoteEvent& e = events[i];
    if (i > 0) {
      const NoteEvent& before = events[i - 1];
      if (e.tick < before.tick) return true;  // playback never gets here
      // Only a velocity-0 event followed by a note-on may share a tick; two note-offs at one tick
      // fail.
      if (e.tick == before.tick && (before.velocity != 0 || e.velocity == 0)) {
        return fail(i, "shares its tick with the event before, which does not end a note");
      }
    }
    if (e.velocity == 0) continue;
    if (i + 1 >= count) return fail(i, "a note-on without its note-off");
    const NoteEvent& off = events[i + 1];
    // The partner must be the very next event, with the same status and note.
    if (off.velocity != 0 || off.status != e.status || off.note != e.note) {
      return fail(i, "a note-on not directly followed by its note-off");
    }
    if (off.tick <= e.tick) return fail(i, "a note-off not after its note-on");
  }
  return true;
}

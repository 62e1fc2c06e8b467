#pragma once
// Helpers the notations share; not part of the notation's interface.
#include <cstdint>
#include <cstddef>
#include <string>
#include <type_traits>

#include "notation/EventBuffer.h"
#include "notation/Notation.h"
#include "notation/NoteEvent.h"
#include "midi/Midi.h"

namespace notation::detail {

/// Event count a writer may walk: a negative count or a missing buffer holds nothing.
inline int UsableCount(const NoteEvent* events, int eventCount) {
  return (events && eventCount > 0) ? eventCount : 0;
}

/// Index of the note that follows the event at index i: the next event with a non-zero
/// velocity, or -1 when there is none. Velocity-0 events between two notes (note-offs,
/// and the silent steps and rests the T series reader stores as pairs) only let time
/// pass, so a note runs on to the next note that sounds.
inline int NextNoteIndex(const NoteEvent* events, int count, int i) {
  for (int j = i + 1; j < count; ++j) {
    if (events[j].velocity != 0) return j;
  }
  return -1;
}

/// Onset-to-onset length of the note at index i up to the note at index next, or
/// lastLength for a note without one (next < 0). Ticks that wrapped past 65535 make the
/// difference negative; such a length counts as 0 so that no writer turns it into a huge
/// run of marks.
inline unsigned NoteLength(const NoteEvent* events, int i, int next, unsigned lastLength = 4) {
  if (next < 0) return lastLength;
  const int d = static_cast<int>(events[next].tick) - static_cast<int>(events[i].tick);
  return d > 0 ? static_cast<unsigned>(d) : 0u;
}

/// The writer loop every notation shares. perNote(text, note, length) appends one
/// note; with separators, ">" follows a note whose key string would run into the next.
/// The last note, which has no next note to measure to, lasts lastLength ticks.
/// perRest(text, length) appends a rest, which lasts to the next note; a notation
/// without one (perRest nullptr) lets the note before run on over it.
template <typename PerNote, typename PerRest = std::nullptr_t>
std::string WriteNotes(const NoteEvent* events, int eventCount, bool separators,
                       PerNote perNote, unsigned lastLength = 4, PerRest perRest = nullptr) {
  constexpr bool kRests = !std::is_same_v<PerRest, std::nullptr_t>;
  std::string text;
  const int count = UsableCount(events, eventCount);
  const auto after = [&](int i) {
    return kRests ? NextNoteOrRest(events, count, i) : NextNoteIndex(events, count, i);
  };
  int i = after(-1);
  while (i >= 0) {
    const int next = after(i);
    if (events[i].velocity == 0) {
      if constexpr (kRests) perRest(text, NoteLength(events, i, next));
    } else {
      perNote(text, events[i].note, NoteLength(events, i, next, lastLength));
      // A rest key never runs into a note key: only a next note can need ">".
      if (separators && next >= 0 && events[next].velocity != 0 &&
          NeedsSeparator(events[i].note, events[next].note)) {
        text += '>';
      }
    }
    i = next;
  }
  return text;
}

/// The offset readers add to every note: (octave - 1) * 12, in 8-bit arithmetic.
inline std::uint8_t OctaveOffset(int octave) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(octave) - 1u) * 12u);
}

/// Appends a read note as a note-on / note-off pair. Note numbers above 127 (8-bit
/// arithmetic can reach them) are not stored: such a byte would be taken for a status
/// byte when the buffer is played. Nor is a note whose note-on the 16-bit clock reaches
/// but whose note-off it does not: played, it would sound on for ever.
inline void AppendNote(const EventBuffer& buffer, std::uint8_t note, std::uint8_t velocity,
                       std::uint32_t onTick, std::uint32_t offTick) {
  if (note > midi::kLastNote) return;
  const std::uint32_t on = LiftedTick(buffer, onTick);
  const std::uint32_t off = offTick > on ? offTick : on + 1;
  if (on <= kLastTick && off > kLastTick) return;
  AppendEvent(buffer, midi::kNoteOn, note, velocity, onTick);
  AppendEvent(buffer, midi::kNoteOn, note, 0, offTick);
}

/// Appends a rest read from the text: its two events from onTick on, where the 16-bit
/// clock holds both.
inline void AppendRest(const EventBuffer& buffer, std::uint32_t onTick) {
  const std::uint32_t on = LiftedTick(buffer, onTick);
  if (on >= kLastTick) return;
  AppendEvent(buffer, midi::kNoteOn, kRestNote, 0, on);
  AppendEvent(buffer, midi::kNoteOn, kRestNote, 0, on + 1);
}

/// True when the last events stored are a note's: a rest may follow them.
inline bool EndsWithNote(const EventBuffer& buffer) {
  const int count = buffer.size();
  return count >= 2 && buffer.events[count - 2].velocity != 0;
}

}  // namespace notation::detail

#pragma once
// Notes timed in fractions of a tick put on the ticks of the event buffer, each onset
// rounded on its own to a grid so that no rounding adds up along the melody. Shared by
// the MIDI import and the RTTTL reader. No Qt.
#include <cstdint>
#include <span>

#include "notation/EventBuffer.h"

namespace formats {

/// One note of a line, timed in 1/denominator of a tick of the target. Notes do not
/// overlap: each ends at or before the next one starts, as a melody line does.
struct TimedNote {
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
};

struct PlacementReport {
  int stored = 0;               // notes in the buffer
  int tooClose = 0;             // notes that rounded onto the tick of another
  int beyond = 0;               // notes past the room or the 16-bit clock of the buffer
  int moved = 0;                // stored notes that start off their exact time
  std::int64_t largestMove = 0; // the largest such move, in 1/denominator of a tick
};

/// The tick of the grid (every gridTicks ticks) nearest to a time of 1/denominator
/// ticks; halves go up.
std::int64_t NearestGridTick(std::int64_t time, std::int64_t denominator, int gridTicks);

/// Empties the buffer and stores the notes, sorted by start, in its ticks:
/// - each onset on the grid tick nearest to its exact time, never counted from the
///   note before, so the melody cannot drift;
/// - of two notes that round onto one tick, one moves to the free grid tick beside it
///   when that lies less than a grid step from its exact time (the earlier note back,
///   else the later one on); where neither can, the one nearer to the tick stays and
///   the other is left out;
/// - each note-off at the note's end (rounded to a tick), but before the next note-on;
///   when the next note starts one tick after, the note-off shares its tick and stands
///   before it in the buffer, so that runs of short notes keep their place and every
///   note ends;
/// - a note that cannot end by tick 65535, and every note after it, is left out, as is
///   everything past the buffer's room;
/// - with `rests`, a rest (kRestNote) where silence of at least a grid step lies before
///   a note: on the grid tick nearest to where the silence starts, the note before
///   ending a tick earlier. Where that tick leaves no room after the note-on before or
///   none before the next note-on, the silence only moves the next note-on later.
PlacementReport PlaceOnGrid(std::span<const TimedNote> notes, std::int64_t denominator,
                            int gridTicks, const EventBuffer& buffer, bool rests = false);

}  // namespace formats

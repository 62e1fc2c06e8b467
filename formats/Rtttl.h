#pragma once
// RTTTL, the ring tone text of buzzers and old handsets: "name:d=4,o=6,b=63:notes".
// Read into the event buffer and written from it, with the notation's rule that a note
// lasts until the next note starts. No Qt.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notation/EventBuffer.h"
#include "notation/NoteEvent.h"

namespace formats {

/// Longest name written. Handsets and most players keep at most 10 characters.
inline constexpr std::size_t kRtttlNameLimit = 10;
/// Name written when neither a name nor a usable title is given.
inline constexpr std::string_view kRtttlDefaultName = "kanora";

/// Time in RTTTL is counted in 64ths of a whole note: a dotted 32nd is 3 of them.
inline constexpr int kRtttlWhole = 64;

struct RtttlNote {
  int note = -1;    // MIDI note number, c4 = 60; -1 for a pause
  int length = 0;   // in 64ths of a whole note
};

struct RtttlSong {
  std::string name;             // the bytes before the first ':'
  int beatsPerMinute = 63;      // quarter notes a minute
  std::vector<RtttlNote> notes;  // pauses included, in order
};

struct RtttlError {
  std::size_t offset = 0;  // byte offset in the text, counted from 0
  std::string message;
};

/// Reads RTTTL text. Defaults d=4, o=6, b=63 stand where the text gives none;
/// durations 1, 2, 4, 8, 16 and 32, a dot before or after the octave, pauses "p",
/// sharps "#", notes a to g (and "h" for b), octaves 4 to 7, upper or lower case.
/// Blanks and line breaks may stand between the parts. False for anything else, with
/// the offset of the byte where reading stopped.
bool ParseRtttl(std::string_view text, RtttlSong& song, RtttlError& error);

struct RtttlReadReport {
  int appended = 0;     // notes stored
  int dropped = 0;      // notes left out because the buffer was full or its clock ran out
  int trailingPauses = 0;  // pauses after the last note: no note follows to carry them
  int tooClose = 0;     // notes left out because another rounded onto their tick
  int moved = 0;        // notes stored off their exact time: the grid cannot hold it
  double movedBy = 0;   // the largest such move, in sixteenth notes
};

/// Empties the buffer and appends each note as a note-on and its note-off, on ticks of
/// `ticksPerSixteenth`. A note-on stands on the tick of the grid (every `gridTicks`
/// ticks) nearest to where the note starts, counted from the start of the song; its
/// note-off where the note ends, but before the next note-on, or on the next note-on's
/// tick when that follows one tick after, so that a run of 32nds keeps its place. A
/// pause only moves the next note-on later. `transpose` (semitones) is added to every
/// note, modulo 256, as the notation readers do.
RtttlReadReport AppendRtttlSong(const RtttlSong& song, const EventBuffer& buffer,
                                int ticksPerSixteenth, std::uint8_t velocity, int transpose,
                                int gridTicks = 1);

struct RtttlWriteReport {
  int notes = 0;           // notes written
  int movedByOctaves = 0;  // notes outside octaves 4 to 7, written octaves away
};

/// Writes the events as RTTTL. A note lasts from its note-on to the next note-on; the
/// last note to its own note-off, but at least 4 ticks. Each length is written as the
/// nearest duration, dotted or not, counted from where the text has got to so that
/// rounding does not add up; a length beyond a dotted whole note goes on in pauses, as
/// does the silence before the first note. The defaults d= and o= are those that make
/// the text shortest (d=4, o=6 when nothing is shorter). Ends with a line feed.
std::string WriteRtttl(const NoteEvent* events, int eventCount, int ticksPerSixteenth,
                       std::string_view name, int beatsPerMinute, RtttlWriteReport& report);

/// The name written: `name` when given, else the title when it is printable ASCII
/// without ':', else "kanora"; cut at kRtttlNameLimit bytes.
std::string RtttlName(const std::optional<std::string>& name, const std::string& title);

/// True when the text can stand as an RTTTL name: printable ASCII without ':'.
bool IsRtttlName(std::string_view text);

}  // namespace formats

#pragma once
// RTTTL, the ring tone text of buzzers and old handsets: "name:d=4,o=6,b=63:notes".
// Read into the event buffer and written from it, pauses kept where the ticks can hold
// them. No Qt.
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

/// Reads RTTTL text. Defaults d=4, o=6, b=63 stand where the text gives none; the
/// loop count l= and the style s= (n, c or s) are accepted and change nothing;
/// durations 1, 2, 4, 8, 16 and 32, a dot before or after the octave, pauses "p",
/// sharps "#", notes a to g (and "h" for b), octaves 4 to 7, upper or lower case.
/// Blanks and line breaks may stand between the parts, and a ';' may end the notes.
/// False for anything else, with the offset of the byte where reading stopped.
bool ParseRtttl(std::string_view text, RtttlSong& song, RtttlError& error);

struct RtttlReadReport {
  int appended = 0;     // notes stored
  int dropped = 0;      // notes left out because the buffer was full
  int pastLastTick = 0;    // notes left out because they start too late for 16-bit ticks
  int trailingPauses = 0;  // pauses after the last note: no note follows to carry them
  int tooClose = 0;     // notes left out because another rounded onto their tick
  int moved = 0;        // notes stored off their exact time: the grid cannot hold it
  double movedBy = 0;   // the largest such move, in sixteenth notes
};

struct RtttlFitReport {
  int octaveShift = 0;  // whole octaves every note was moved by
  int outOfRange = 0;   // notes the notation cannot keep even so, left out
};

/// Fits the song to the notation of `phoneType` as the MIDI import's fit does: every
/// note moves by the same whole octaves, those that keep the most notes once
/// `transpose` (semitones) is added. A note the notation still cannot write and read
/// back is left out: before the last note kept it becomes a pause of its length, so
/// the notes after it keep their places; after it, it goes. A value that names no
/// notation keeps every MIDI note.
RtttlFitReport FitRtttlSong(RtttlSong& song, int phoneType, int transpose);

/// Empties the buffer and appends each note as a note-on and its note-off, on ticks of
/// `ticksPerSixteenth`. A note-on stands on the tick of the grid (every `gridTicks`
/// ticks) nearest to where the note starts, counted from the start of the song; its
/// note-off where the note ends, but before the next note-on, or on the next note-on's
/// tick when that follows one tick after, so that a run of 32nds keeps its place. A
/// pause only moves the next note-on later; with `rests`, a pause of at least a grid
/// step before a note also becomes a rest (kRestNote) where it starts, which the phone
/// notations that have rests write as one. `transpose` (semitones) is added to every
/// note, modulo 256, as the notation readers do. The melody stops at the last note
/// whose note-on and note-off both fit: the notes after it are counted in `dropped`
/// when the buffer is full, in `pastLastTick` when their ticks would pass kLastTick.
RtttlReadReport AppendRtttlSong(const RtttlSong& song, const EventBuffer& buffer,
                                int ticksPerSixteenth, std::uint8_t velocity, int transpose,
                                int gridTicks = 1, bool rests = false);

struct RtttlWriteReport {
  int notes = 0;           // notes written
  int outside = 0;         // notes of the buffer outside octaves 4 to 7 (60 to 107)
  int octaveShift = 0;     // whole octaves the melody was moved by to bring them in
  int movedByOctaves = 0;  // notes outside even so, each written octaves away on its own
};

/// Writes the events as RTTTL. When every note-off lies within a sixteenth of its
/// note-on (a recording, or a melody read from phone notation), a note lasts from its
/// note-on to the next note-on, the last note to its own note-off but at least 4
/// ticks. Otherwise the note-offs tell the lengths: a note lasts to its note-off and
/// the time from there to the next note-on, when it is more than a tick, is written as
/// pauses. A rest (kRestNote) ends the note before it and is written as pauses up to
/// the next note. Each length is written as the nearest duration, dotted or not, counted from
/// where the text has got to so that rounding does not add up; a length beyond a
/// dotted whole note goes on in pauses, as does the silence before the first note.
/// The whole melody moves by octaves so that the most notes lie in octaves 4 to 7;
/// a note still outside them is written octaves away on its own. The defaults d= and
/// o= are those that make the text shortest (d=4, o=6 when nothing is shorter). Ends
/// with a line feed.
std::string WriteRtttl(const NoteEvent* events, int eventCount, int ticksPerSixteenth,
                       std::string_view name, int beatsPerMinute, RtttlWriteReport& report);

/// The name written: `name` when given, else the title when it is printable ASCII
/// without ':', else "kanora"; cut at kRtttlNameLimit bytes.
std::string RtttlName(const std::optional<std::string>& name, const std::string& title);

/// True when the text can stand as an RTTTL name: printable ASCII without ':'.
bool IsRtttlName(std::string_view text);

}  // namespace formats

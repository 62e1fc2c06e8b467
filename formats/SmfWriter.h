#pragma once
// A performance as a Standard MIDI File that sounds as the program's playback does.
#include <cstdint>
#include <string>
#include <string_view>

#include "notation/NoteEvent.h"

namespace formats {

/// The program's tick length at a tempo: (15000 / ticks per sixteenth) / tempo
/// milliseconds, both divisions truncating, as the transport clock computes it.
unsigned PlaybackPeriodMs(int ticksPerSixteenth, int tempo);

/// Microseconds per quarter note for the tempo event: one quarter is
/// 4 x ticksPerSixteenth ticks of the playback period. False when the value does not
/// fit the 24 bits of a tempo event (the tempo is too slow for a MIDI file) or the
/// period is 0.
bool MicrosecondsPerQuarter(int ticksPerSixteenth, int tempo, std::uint32_t& value);

/// The slowest tempo a MIDI file can hold at this resolution.
int SlowestMidiTempo(int ticksPerSixteenth);

/// The beats per minute the program plays at a tempo: a quarter is 4 x
/// ticksPerSixteenth periods of whole milliseconds. 0 when the period is 0.
double PlayedBeatsPerMinute(int ticksPerSixteenth, int tempo);

/// The whole tempo, 1 to 999, a quarter note of this length stands for at this
/// resolution: the tempo whose period plays exactly that quarter where one does (so a
/// file the program wrote comes back at the tempo it was written with; of several, one
/// the tempo menu offers, else the one nearest in beats per minute), else the beats per
/// minute rounded.
int TempoOfQuarter(int ticksPerSixteenth, std::uint32_t microsecondsPerQuarter);

struct SmfReport {
  int written = 0;      // events written as MIDI messages
  int notMidi = 0;      // events left out: not a channel message or a data byte above 127
  int notReached = 0;   // events after a tick that goes back, which playback never reaches
};

/// Format 0, one track: division 4 x ticksPerSixteenth; the track name when one is
/// given (CP932 bytes, as the melody holds its title), the tempo event, a program change
/// on channel 1; then every event at its tick, events sharing a tick in buffer order.
/// A melody on one channel whose note-offs all lie within a sixteenth of their note-ons
/// (a recording, or one read from phone notation) has each note held for the length
/// the notations write: its note-off (its own, moved, or one added) stands where the
/// next note starts, and the last note's at its own note-off but at least 4 ticks on.
/// Any other melody keeps its note-offs, except that one a tick before the next note
/// of its channel moves onto that note's tick, and a note the events leave sounding
/// ends where playback would start its next pass. No note is left sounding. End of
/// track two ticks after the last event played (where playback would start its next
/// pass), or where the last note ends when that is later. Requires
/// MicrosecondsPerQuarter to succeed for the same arguments.
std::string WriteStandardMidiFile(const NoteEvent* events, int eventCount,
                                  int ticksPerSixteenth, int tempo, int instrument,
                                  SmfReport& report, std::string_view trackName = {});

}  // namespace formats

#pragma once
// A MIDI file's notes as one melody line in the event buffer, timed in the ticks of a
// phone type and kept to the notes its notation can write. No Qt.
#include <cstdint>
#include <span>
#include <string>

#include "notation/EventBuffer.h"
#include "formats/SmfReader.h"

namespace formats {

/// The tempos the program offers, in beats per minute.
std::span<const int> ProgramTempos();

/// The program tempo nearest to a MIDI tempo (microseconds per quarter note).
int NearestProgramTempo(std::uint32_t microsecondsPerQuarter);

struct MelodyImportSettings {
  int track = 0;              // 1-based; 0 lets the import choose
  int channel = 0;            // 1-16; 0 lets the import choose
  bool allVoices = false;     // the highest note of every voice but the drums at each moment
  int ticksPerSixteenth = 2;  // ticks of the target per sixteenth note of the file
  int phoneType = -1;         // notation the notes must survive; -1 keeps every MIDI note
  int transpose = 0;          // semitones added to every note
  bool fit = false;           // shift by whole octaves so that the most notes survive
};

struct MelodyImportReport {
  int track = 0;          // the voice read; 0 with allVoices
  int channel = 0;
  bool allVoices = false; // the highest line of every voice but the drums was read
  std::string name;       // the voice's track or instrument name, raw bytes; may be empty
  int notes = 0;          // notes stored in the buffer
  int octaveShift = 0;    // octaves --fit moved the notes by
  int drums = 0;          // notes on channel 10 left out by the choice of voice
  int overlaps = 0;       // notes under a higher one, or too close to the one before
  int outOfRange = 0;     // notes the notation cannot write and read back
  int beyondBuffer = 0;   // notes past the room (or the 16-bit ticks) of the buffer
  int nearestTempo = 120; // the program tempo nearest to the file's first tempo
  bool anythingLeftOut() const { return drums + overlaps + outOfRange + beyondBuffer > 0; }
};

/// The resolution a melody is read at to be written in a phone type's notation: the
/// type's own where its row gives one, else what its reader sets even for an empty
/// text; 2, the finer of the program's two, for a value that names no type.
int ImportTicksPerSixteenth(int phoneType);

/// Whether a note survives being written in the notation and read back as the same note.
bool NotationKeepsNote(int phoneType, int note);

/// Empties the buffer and fills it with the melody of one voice of the song: the highest
/// sounding note at each moment, each note a note-on at its start and a note-off at its
/// end (or just before the next note). The voice is the one asked for, else the best of
/// those the track or channel asked for lets through (RankVoices). False with a message
/// when the voice asked for holds no notes.
bool ImportMelody(const SmfSong& song, const MelodyImportSettings& settings,
                  const EventBuffer& buffer, MelodyImportReport& report, std::string& error);

}  // namespace formats

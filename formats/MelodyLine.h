#pragma once
// A MIDI file's notes as one melody line in the event buffer, timed in the ticks of a
// phone type and kept to the notes its notation can write. No Qt.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "notation/EventBuffer.h"
#include "formats/SmfReader.h"
#include "midi/Midi.h"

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

/// One note of a melody line, in the file's own ticks; the number may leave 0-127 once
/// transposed.
struct LineNote {
  int note = 0;
  std::uint8_t velocity = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
};

/// The melody line of a set of notes (one voice, or several taken together): the
/// highest note at each moment. Notes whose onsets lie within a chord's reach of the
/// first one's (a 64th note or 30 ms, whichever is longer, at the tempo there) are one
/// chord, sounded as its highest note from the first onset to the end of its longest
/// note, so that a strummed or humanised chord keeps its top. A chord that starts while
/// the line still sounds ends the note before when it is as high or higher, or when
/// that note stops within a chord's reach; otherwise it is left out. Every note not
/// taken counts in `overlaps`.
std::vector<LineNote> HighestLine(const SmfSong& song, std::span<const SmfNote* const> notes,
                                  int& overlaps);

struct MelodyImportReport {
  int track = 0;          // the voice read; 0 with allVoices
  int channel = 0;
  bool allVoices = false; // the highest line of every voice but the drums was read
  std::string name;       // the voice's track or instrument name, raw bytes; may be empty
  int notes = 0;          // notes stored in the buffer
  int octaveShift = 0;    // octaves --fit moved the notes by
  int drums = 0;          // notes on channel 10 left out by the choice of voice
  int overlaps = 0;       // notes under a higher one, or too close to the one before
  int moved = 0;          // notes stored off their exact time: the grid cannot hold it
  double movedBy = 0;     // the largest such move, in sixteenth notes
  int outOfRange = 0;     // notes the notation cannot write and read back
  int beyondBuffer = 0;   // notes past the room (or the 16-bit ticks) of the buffer
  int nearestTempo = 120; // the program tempo nearest to the file's first tempo
  bool anythingLeftOut() const { return drums + overlaps + outOfRange + beyondBuffer > 0; }
};

/// The resolution a melody is read at to be written in a phone type's notation: the
/// type's own where its row gives one, else what its reader sets even for an empty
/// text; 2, the finer of the program's two, for a value that names no type.
int ImportTicksPerSixteenth(int phoneType);

/// The grid a notation can hold onsets on, in ticks: the shortest distance between
/// notes that it writes and reads back in proportion (1 where any tick does, as for
/// the other formats: a value that names no notation).
int NotationGridTicks(int phoneType);

/// Whether a note survives being written in the notation and read back as the same note.
bool NotationKeepsNote(int phoneType, int note);

/// NotationKeepsNote for every note 0-127.
std::array<bool, midi::kNoteCount> NotesKept(int phoneType);

/// The whole octaves to move a melody by so that the most of its notes land where
/// `keeps` is true; of moves that keep as many, the smallest, upwards first, and 0
/// when no move keeps more than staying. A note outside 0-127 counts as kept only
/// where the move brings it inside and `keeps` holds it.
int FitOctaves(std::span<const int> notes, const std::array<bool, midi::kNoteCount>& keeps);

/// Empties the buffer and fills it with the melody of one voice of the song: its
/// HighestLine, each onset on the grid of the notation nearest to its exact time, each
/// note a note-on at its start and a note-off at its end (or just before the next note,
/// or on the next note's tick when that follows one tick after). The voice is the one
/// asked for, else the best of those the track or channel asked for lets through
/// (RankVoices). False with a message
/// when the voice asked for holds no notes.
bool ImportMelody(const SmfSong& song, const MelodyImportSettings& settings,
                  const EventBuffer& buffer, MelodyImportReport& report, std::string& error);

}  // namespace formats

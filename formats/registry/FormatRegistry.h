#pragma once
// Every format of other programs that Kanora imports or exports, one row each: the word
// kanora-convert knows it by, its file suffixes, its name in the file dialogs, how much
// of a file is read, and its reader and writer. The program's Import and Export and the
// converter's --from and --to go through these rows; another format is one more row.
// Texts for the converter are English, those for the program Japanese, both UTF-8.
// No Qt.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notation/EventBuffer.h"
#include "notation/NoteEvent.h"

namespace formats {

struct SmfSong;
struct MelodyImportSettings;

/// Asked once a MIDI file is read and before its melody is taken: sets the voice to read
/// in the settings (which hold what the import would read it with), or returns false to
/// read nothing, as when the user cancels.
using VoiceChooser = std::function<bool(const SmfSong& song, MelodyImportSettings& settings)>;

/// What an import is asked to do.
struct ImportRequest {
  int phoneType = -1;           // notation the melody is written in; -1: none, every note kept
  std::uint8_t velocity = 100;  // text formats: velocity of every note
  int octave = 0;               // text formats: octaves added to every note, -1 to +1
  // A MIDI file: the voice read (0 lets the import choose) and what is done to it.
  int track = 0;
  int channel = 0;
  int transpose = 0;            // semitones
  bool fit = false;             // move by whole octaves so that the notation keeps the most
  VoiceChooser chooseVoice;     // none: the voice asked for, else the best-scoring one
};

/// A melody read from a file, before it takes the place of the current one.
struct ImportedMelody {
  std::vector<NoteEvent> events = std::vector<NoteEvent>(kEventCapacity);
  int count = 0;
  int ticksPerSixteenth = 2;
  std::string title;            // CP932, within the title limit; empty: none
  double beatsPerMinute = 0;    // the file's first tempo; 0: the file gives none
  int tempo = 0;                // the whole tempo that plays the file's closest; 0: none
  std::vector<std::string> notes;  // the converter's lines on what was read and left out
  std::string leftOut;          // the program's summary of what was not taken; empty: all
  std::string placed;           // the program's summary of notes moved onto the notation's
                                // grid or left out as too close; empty: none
  EventBuffer buffer() { return EventBuffer{events.data(), &count}; }
};

/// Why a file could not be imported.
struct ImportProblem {
  std::string message;          // the converter's
  std::string programMessage;   // the program's
  bool cancelled = false;       // the voice chooser declined: no message, nothing read
};

/// Reads a whole file into the melody; false with the problem.
using FormatReader = bool (*)(std::string_view bytes, const ImportRequest& request,
                              ImportedMelody& melody, ImportProblem& problem);

/// What an export writes: the melody as the program holds it and how it plays.
struct ExportRequest {
  const NoteEvent* events = nullptr;
  int count = 0;
  int ticksPerSixteenth = 1;
  int tempo = 120;
  int instrument = 0;                // General MIDI program of channel 1
  std::string title;                 // CP932
  std::optional<std::string> name;   // RTTTL: the name to write; none: from the title
  std::string soundFontPath;         // audio: empty for the program's default SoundFont
  int loops = 1;                     // audio: passes of the loop
};

struct ExportOutcome {
  bool written = false;
  std::string bytes;                 // the whole file, once written
  int exitStatus = 0;                // the converter's status when not written
  std::string message;               // the converter's reason when not written
  std::string programMessage;        // the program's reason when not written
  std::vector<std::string> warnings; // the converter's lines on what the file leaves out
  std::string programNotice;         // the program's note on what the file moved; empty: none
};

using FormatWriter = ExportOutcome (*)(const ExportRequest& request);

struct FormatInfo {
  std::string_view word;       // kanora-convert's --from and --to word
  std::string_view label;      // name in the file dialogs' filters
  std::string_view suffixes;   // ";"-separated, lower case; the first is the one written
  std::string_view magic;      // bytes every such file starts with; empty: a text format
  std::size_t sizeLimit = 0;   // the largest file read
  std::string_view tooLarge;   // the converter's message for a larger input
  FormatReader read = nullptr;   // null: not imported
  FormatWriter write = nullptr;  // null: not exported

  bool HasSuffix(std::string_view suffix) const;
  std::string_view FirstSuffix() const;
};

/// Every format, in the order the file dialogs and the converter's --to list them.
std::span<const FormatInfo> Formats();

/// The row with this converter word; null for none.
const FormatInfo* FindFormat(std::string_view word);

/// The format a file to import is read as: the one whose first bytes it starts with,
/// else the one its suffix (any case) names, else the first text format.
const FormatInfo* ImportFormatOf(std::string_view suffix, std::string_view firstBytes);

/// The format a file is exported as, by its suffix (any case); null for none.
const FormatInfo* ExportFormatOf(std::string_view suffix);

/// The format whose filter is at this place (from 0) in ExportDialogFilter; null for none.
const FormatInfo* ExportFormatOfFilter(int place);

/// The file dialog filters: Import's starts with every readable format at once.
std::string ImportDialogFilter();
std::string ExportDialogFilter();

/// The suffixes exports are written with, each with its dot, separated by blanks.
std::string ExportSuffixes();

/// The most bytes any import reads.
std::size_t LargestImport();

/// The converter's line for a melody read up to the end of the 16-bit ticks: the last
/// `count` of `what` ("notes", "events") were left out.
std::string LastTickWarning(std::int64_t count, std::string_view what);

}  // namespace formats

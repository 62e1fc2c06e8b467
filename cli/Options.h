#pragma once
// The command line of kanora-convert.
#include <string>
#include <string_view>
#include <vector>

#include "formats/registry/FormatRegistry.h"

namespace convert {

/// What --from reads, by its word: a Kanora melody file, event lines, or a format of
/// the format table.
struct Source {
  std::string_view word;
  bool operator==(const Source&) const = default;
  static const Source kFile, kEvents, kRtttl, kMidi;
};
inline const Source Source::kFile{"file"};
inline const Source Source::kEvents{"events"};
inline const Source Source::kRtttl{"rtttl"};
inline const Source Source::kMidi{"mid"};

/// The words --from takes, in the order they are listed.
std::vector<std::string_view> SourceWords();

/// The words --to takes, in the order they are listed: each phone type's word from its
/// row of the phone-type table, "events", then each written format's from the format
/// table.
std::vector<std::string_view> TargetWords();

enum class Target { kNone, kMelodyFile, kEvents, kFormat };

struct Options {
  bool help = false;
  bool version = false;
  Source from = Source::kFile;
  Target to = Target::kNone;
  int toPhoneType = -1;  // with Target::kMelodyFile: the phone type written
  const formats::FormatInfo* toFormat = nullptr;  // with Target::kFormat
  int octave = 0;        // -1, 0 or +1
  int velocity = 100;    // 0-127
  int tempo = 120;       // 1-999
  bool hasTempo = false; // --tempo given: it wins over a tempo the input holds
  int instrument = 0;    // 0-127
  int loops = 1;         // 1-99: passes of the loop in an audio file
  std::string soundFont; // empty: the program's default SoundFont
  bool hasTitle = false;
  std::string title;     // CP932 bytes, converted from the UTF-8 of the command line
  bool hasName = false;
  std::string name;      // --name: the RTTTL name, printable ASCII without ':'
  std::string input = "-";  // "-" is standard input
  std::string output = "-"; // -o: "-" is standard output
  // Reading a MIDI file (--from mid):
  int track = 0;         // 1-based; 0 lets the import choose
  int channel = 0;       // 1-16; 0 lets the import choose
  int transpose = 0;     // semitones
  bool fit = false;      // shift by octaves so that the most notes survive
  bool listVoices = false;  // print the voices a melody can be read from, best first
};

/// What the output holds: text in CP932 (the melody file, event lines, RTTTL), text in
/// UTF-8 (--list-voices), or the bytes of a binary file.
enum class OutputKind { kCp932Text, kUtf8Text, kBinary };
OutputKind OutputKindOf(const Options& options);

/// Reads the arguments (without the program name). False with a message saying what
/// is wrong for bad usage or a value out of range. --help and --version anywhere
/// (but as an option's value or after "--") succeed whatever else is there.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

/// The text --help prints.
const char* HelpText();

}  // namespace convert

#pragma once
// The command line of kanora-convert.
#include <string>
#include <vector>

#include "formats/audio/AudioFileWriter.h"

namespace convert {

enum class Source { kFile, kEvents, kRtttl, kMidi };
enum class Target { kNone, kMelodyFile, kEvents, kMidi, kRtttl, kAudio };

struct Options {
  bool help = false;
  bool version = false;
  Source from = Source::kFile;
  Target to = Target::kNone;
  int toPhoneType = -1;  // with Target::kMelodyFile: the phone type written
  audioexport::AudioFormat audioFormat = audioexport::AudioFormat::kWav;  // with kAudio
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
  // Reading a MIDI file (--from mid):
  int track = 0;         // 1-based; 0 lets the import choose
  int channel = 0;       // 1-16; 0 lets the import choose
  int transpose = 0;     // semitones
  bool fit = false;      // shift by octaves so that the most notes survive
  bool listVoices = false;  // print the voices a melody can be read from, best first
};

/// Reads the arguments (without the program name). False with a message saying what
/// is wrong for bad usage or a value out of range. --help and --version anywhere
/// (but as an option's value or after "--") succeed whatever else is there.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

/// The text --help prints.
const char* HelpText();

}  // namespace convert

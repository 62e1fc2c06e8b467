/*
 * Turns the converter's argument list into an Options value and builds the help text. ParseOptions
 * first scans for --help and --version, then walks the arguments again: "--" ends the options, -o
 * and each --name or --name=value pass through Apply, which checks the value and sets fields of
 * Options, and a bare argument becomes the one INPUT. Rules that join several options are checked
 * only after every argument is read. SourceWords and TargetWords take their words from the format
 * and phone-type tables, so the error messages and HelpText list exactly the words Apply accepts.
 */
#include "cli/Options.h"

#include <cstdint>
#include <string>

#include "files/Cp932.h"
#include "formats/Rtttl.h"
#include "notation/PhoneTypes.h"

namespace convert {
namespace {

// A decimal integer with an optional sign, without overflow.
bool ToInt(const std::string& text, long long& value) {
  // At most one leading sign is read, and an empty string or a lone "+" or "-" fails, so "-12"
  // gives -12 while "--3" and "" return false.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  // Leading zeros are accepted ("007" is 7), and the cap is tested after every digit, so a long
  // run of digits fails before v can overflow.
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 1000000) return false;  // far beyond every range here
  }
  value = negative ? -v : v;
  return true;
}

// On failure `out` is left unchanged and `error` names the option and its range; for example
// --velocity 200 parses to 200, is above 127, and gives "--velocity must be a number from 0 to
// 127, not "200"".
bool NumberOption(const std::string& name, const std::string& text, long long low,
                  long long high, int& out, std::string& error) {
  long long v = 0;
  if (!ToInt(text, v) || v < low || v > high) {
    error = "--" + name + " must be a number from " + std::to_string(low) + " to " +
            std::to_string(high) + ", not \"" + text + "\"";
    return false;
  }
  // v lies between low and high, and every range passed in this file fits in int, so the cast
  // keeps the value.
  out = static_cast<int>(v);
  return true;
}

// Names are stored without "--". Apply needs a branch for each one, and "title" is handled by
// Apply's last branch. ParseOptions' first pass also uses this list to step over an option's
// value. "output" is listed so that --output FILE works like -o FILE.
const std::vector<std::string> kValueOptions = {"from",  "to",         "octave", "velocity",
                                                "tempo", "instrument", "title",  "loops",
                                                "soundfont", "name",   "track",
                                                "channel",   "transpose", "output"};
// Options that take no value.
const std::vector<std::string> kFlagOptions = {"fit", "list-voices"};

// "a, b, c or d", or with another separator "a|b|c|d".
std::string OneOf(const std::vector<std::string_view>& words, std::string_view between = ", ",
                  std::string_view beforeLast = " or ") {
  // Each separator is added before a word, not after it, so {"a", "b", "c"} gives "a, b or c". A
  // single word comes back alone, and an empty list gives "".
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? beforeLast : between;
    out += words[i];
  }
  return out;
}

// The phone type whose row of the phone-type table has this converter word; null for none.
const notation::PhoneTypeInfo* PhoneTypeOfWord(std::string_view word) {
  // Type numbers run from 0 to PhoneTypeCount() - 1. A number with no row is skipped, and the
  // first row whose word matches is returned.
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    const notation::PhoneTypeInfo* row = notation::FindPhoneType(type);
    if (row && row->word == word) return row;
  }
  return nullptr;
}

// Each branch either sets its fields and returns true, or fills `error` and returns false. Any
// name that no branch above matches falls through to the --title code at the end, so callers must
// pass only names from kValueOptions.
bool Apply(const std::string& name, const std::string& value, Options& o, std::string& error) {
  if (name == "from") {
    for (std::string_view word : SourceWords()) {
      if (value == word) {
        o.from = Source{word};
        return true;
      }
    }
    error = "--from must be " + OneOf(SourceWords()) + ", not \"" + value + "\"";
    return false;
  }
  if (name == "to") {
    // The checks run in this order: phone-type words, then "events", then a format row that can be
    // written. A format that can only be read fails here, just like an unknown word.
    if (const notation::PhoneTypeInfo* row = PhoneTypeOfWord(value)) {
      o.to = Target::kMelodyFile;
      o.toPhoneType = row->type;
      return true;
    }
    if (value == "events") {
      o.to = Target::kEvents;
      return true;
    }
    if (const formats::FormatInfo* row = formats::FindFormat(value); row && row->write) {
      o.to = Target::kFormat;
      o.toFormat = row;
      return true;
    }
    error = "--to must be " + OneOf(TargetWords()) + ", not \"" + value + "\"";
    return false;
  }
  if (name == "octave") {
    // NumberOption's generic message is replaced with one that lists the three allowed values.
    // "+1" is accepted because ToInt reads the sign.
    if (!NumberOption(name, value, -1, 1, o.octave, error)) {
      error = "--octave must be -1, 0 or +1, not \"" + value + "\"";
      return false;
    }
    return true;
  }
  if (name == "velocity") return NumberOption(name, value, 0, 127, o.velocity, error);
  if (name == "tempo") {
    // hasTempo is set before the range check, but a bad value still makes ParseOptions return
    // false.
    o.hasTempo = true;
    return NumberOption(name, value, 1, 999, o.tempo, error);
  }
  if (name == "name") {
    // The whole value is checked first, and only then cut to kRtttlNameLimit bytes, so a long name
    // that passes is kept by its first bytes.
    if (!formats::IsRtttlName(value)) {
      error = "--name must be printable ASCII without ':', not \"" + value + "\"";
      return false;
    }
    o.hasName = true;
    o.name = value.substr(0, formats::kRtttlNameLimit);
    return true;
  }
  if (name == "instrument") return NumberOption(name, value, 0, 127, o.instrument, error);
  if (name == "loops") return NumberOption(name, value, 1, 99, o.loops, error);
  if (name == "soundfont") {
    // An empty path is refused here, while "-" is kept as an ordinary path.
    if (value.empty()) {
      error = "--soundfont needs a file path";
      return false;
    }
    o.soundFont = value;
    return true;
  }
  if (name == "output") {
    // Kept as given; "-" is stored like any other path.
    if (value.empty()) {
      error = "-o needs a file path (or \"-\" for standard output)";
      return false;
    }
    o.output = value;
    return true;
  }
  // Track and channel ranges start at 1, so any given value is nonzero, and ParseOptions tests
  // nonzero to see whether they were given. A --transpose of 0 looks the same to that test as no
  // --transpose.
  if (name == "track") return NumberOption(name, value, 1, 65535, o.track, error);
  if (name == "channel") return NumberOption(name, value, 1, 16, o.channel, error);
  if (name == "transpose") return NumberOption(name, value, -127, 127, o.transpose, error);
  // --title: the file holds CP932 and its title ends at the first line break.
  if (value.find_first_of("\r\n") != std::string::npos) {
    error = "--title must be a single line";
    return false;
  }
  // The converted CP932 bytes, not the UTF-8 text, are stored in o.title. A failed conversion
  // leaves hasTitle and title untouched.
  const auto bytes = cp932::FromUtf8(value);
  if (!bytes) {
    error = "--title holds a character that CP932 cannot hold (or text that is not UTF-8)";
    return false;
  }
  o.hasTitle = true;
  o.title = *bytes;
  return true;
}

// Linear search over the fourteen names; the name comes without "--" and without any "=value".
bool IsValueOption(const std::string& name) {
  for (const auto& n : kValueOptions) {
    if (n == name) return true;
  }
  return false;
}

// Only the names in kFlagOptions match; ParseOptions gives each one its own field.
bool IsFlagOption(const std::string& name) {
  for (const auto& n : kFlagOptions) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

// Two passes over the format table: first the readable formats with no magic bytes (text), then
// those with magic bytes, after "file" and "events". A format that cannot be read is never listed.
std::vector<std::string_view> SourceWords() {
  // Text inputs first, as they have always been listed: the melody file, event lines,
  // the text formats; then the formats told by their first bytes.
  std::vector<std::string_view> words = {Source::kFile.word, Source::kEvents.word};
  for (bool text : {true, false}) {
    for (const formats::FormatInfo& row : formats::Formats()) {
      if (row.read && row.magic.empty() == text) words.push_back(row.word);
    }
  }
  return words;
}

// The order is phone-type words by type number, then "events", then every writable format in table
// order. Apply's --to error message and the help show this same list.
std::vector<std::string_view> TargetWords() {
  // The notations in the order of their numbers, as the settings menu lists them.
  std::vector<std::string_view> words;
  for (int type = 0; type < notation::PhoneTypeCount(); ++type) {
    if (const notation::PhoneTypeInfo* row = notation::FindPhoneType(type)) words.push_back(row->word);
  }
  words.push_back("events");
  for (const formats::FormatInfo& row : formats::Formats()) {
    if (row.write) words.push_back(row.word);
  }
  return words;
}

// Returns true with only help or version set when either flag appears, even if other arguments are
// wrong. Otherwise it returns false at the first bad argument, leaving in `o` whatever was set
// before it.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  // --help and --version answer whatever else the line holds, wrong or not.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Everything after "--" is an input, so "-- --help" names a file called "--help" and does not
    // ask for help.
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      o.help = true;
      return true;
    }
    if (a == "--version") {
      o.version = true;
      return true;
    }
    // The argument after -o or a spaced value option is skipped, so "--title --help" sets the
    // title to "--help" and does not show the help. An inline "--title=x" has nothing to skip.
    if (a == "-o" || (a.rfind("--", 0) == 0 && a.find('=') == std::string::npos &&
                      IsValueOption(a.substr(2)))) {
      ++i;  // its value, whatever it looks like
    }
  }

  bool haveInput = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only the first "--" ends the options; a later "--" is taken as INPUT, and a second INPUT is
    // an error.
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && a == "-o") {
      if (i + 1 >= args.size()) {
        error = "-o needs a file path (or \"-\" for standard output)";
        return false;
      }
      if (!Apply("output", args[++i], o, error)) return false;
      continue;
    }
    // A lone "-" is not an option; it becomes INPUT, which means standard input.
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      // Only -o is accepted with one dash; "-x" or "-vo" is an unknown option.
      if (a.rfind("--", 0) != 0) {
        error = "unknown option \"" + a + "\"";
        return false;
      }
      std::string name = a.substr(2);
      std::string value;
      bool inlineValue = false;
      // The split is at the first '=', so "--title=a=b" gives the value "a=b", and "--title="
      // gives an empty value.
      const std::size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        inlineValue = true;
      }
      if (IsFlagOption(name)) {
        if (inlineValue) {
          error = "--" + name + " takes no value";
          return false;
        }
        (name == "fit" ? o.fit : o.listVoices) = true;
        continue;
      }
      if (!IsValueOption(name)) {
        error = "unknown option \"--" + name + "\"";
        return false;
      }
      if (!inlineValue) {
        if (i + 1 >= args.size()) {
          error = "--" + name + " needs a value";
          return false;
        }
        // The next argument is taken as the value whatever it looks like, so "--tempo --fit" fails
        // as a tempo and does not set --fit.
        value = args[++i];
      }
      if (!Apply(name, value, o, error)) return false;
      continue;
    }
    if (haveInput) {
      error = "only one INPUT may be given (\"" + o.input + "\" and \"" + a + "\")";
      return false;
    }
    o.input = a;
    haveInput = true;
  }
  // These rules run after all arguments, so their order on the line does not matter: "--track 2
  // --from mid" is accepted.
  if (o.from != Source::kMidi && (o.track || o.channel || o.transpose || o.fit)) {
    error = "--track, --channel, --transpose and --fit choose what is read of a MIDI file; "
            "they need --from mid";
    return false;
  }
  if (o.listVoices && o.from != Source::kMidi) {
    error = "--list-voices lists the voices of a MIDI file; it needs --from mid";
    return false;
  }
  // --list-voices needs no --to because it prints voices instead of converting.
  if (o.to == Target::kNone && !o.listVoices) {
    error = "--to is missing: say what to convert to (" + OneOf(TargetWords()) + ")";
    return false;
  }
  return true;
}

// Only three kinds exist. Voice lists are UTF-8 text, a written format with magic bytes (a MIDI or
// audio file) is binary, and everything else is CP932 text, including melody files, event lines
// and RTTTL.
OutputKind OutputKindOf(const Options& o) {
  if (o.listVoices) return OutputKind::kUtf8Text;
  // A format told by its first bytes is a binary file; the others are text.
  if (o.to == Target::kFormat && o.toFormat && !o.toFormat->magic.empty())
    return OutputKind::kBinary;
  return OutputKind::kCp932Text;
}

// The help; @FROM@ and @TO@ stand for the words of --from (its text inputs) and --to.
constexpr const char* kHelpText = R"(Usage: kanora-convert [--from @FROM@]
                      --to @TO@
                      [--octave -1|0|+1] [--velocity N] [--tempo N]
                      [--instrument N] [--title TEXT] [--name NAME]
                      [--loops N] [--soundfont PATH] [-o FILE] [INPUT]
       kanora-convert --from mid [--track N] [--channel N] [--transpose N] [--fit]
                      --to ... [other options] [-o FILE] [INPUT]
       kanora-convert --from mid --list-voices [--track N] [--channel N] [-o FILE]
                      [INPUT]

Converts Kanora ringtone melodies between the four phone notations, event lines
and Standard MIDI Files, as the Kanora program itself reads and writes them, and
renders them to audio files as its built-in synth plays them.

INPUT is a file path; "-" or no INPUT reads standard input. The result goes to
the file -o names, else to standard output. Text written to a terminal is shown
in the terminal's character set (that of the locale, LC_CTYPE); a pipe or a file
gets the bytes of the format, CP932 for melody files. A MIDI or audio file is
not written to a terminal.

Input (--from):
  file     (default) a Kanora melody file (.txt, CP932): title line, type line
           ("タイプ：ドレミ", "タイプ：P206", "タイプ：P207" or "タイプ：T") and
           melody text. As the Open command does, only the first 999 bytes count,
           up to the first zero byte; LF or CR line ends read as CR LF, and a file
           whose type line is in UTF-8 (with a byte-order mark or without) is read
           as UTF-8. The melody text is read in the notation its type line names.
  events   one event per line: four decimal numbers STATUS NOTE VELOCITY TICK,
           separated by spaces or tabs; blank lines and lines starting with "#"
           are skipped. STATUS, NOTE and VELOCITY are 0-255, TICK 0-4294967295.
           Events are appended in order as Kanora records them: at most 2000 are
           kept, and a tick not above the previous event's is moved to that tick
           + 1. Ticks are kept in 16 bits: reading stops storing at the first
           event that would pass tick 65535 (a note-on just before it goes
           too), with a warning. Resolution 1 tick per sixteenth note.
           Any other line is an error, and reading stops there; a line other
           than a comment may hold at most 65536 bytes.
  rtttl    RTTTL ringtone text, "name:d=4,o=6,b=63:notes" (at most 1 MiB).
           Defaults d=4, o=6, b=63 where the text gives none; l= and s= are
           accepted and change nothing; durations 1, 2, 4, 8, 16, 32; notes
           a-g (h for b) with "#", a dot before or after the octave (4-7,
           c4 = MIDI note 60), pauses "p"; a ";" may end the notes. Read at
           the ticks per sixteenth of the phone type written (2 for the other
           outputs). Each note ends where it ends, a pause is silence before
           the next note; pauses after the last note are dropped. For a phone
           type the whole tune moves by octaves so that its notation keeps the
           most notes, and notes it still cannot write are left out; standard
           error tells both. The melody ends at the last note that fits before
           tick 65535, with a warning. The name becomes the title (cut to 100
           bytes) and b= the tempo.
           Malformed text is an error naming its byte offset (from 0).
  mid      a Standard MIDI File, format 0 or 1 (format 2 is refused). One voice
           becomes the melody: the one --track and --channel name, else the
           track and channel that scores best as a melody (--list-voices shows
           the scores). The drums on channel 10 are never chosen; a bass line
           (the lowest voice) and chords (mostly notes played together) score
           low; a track or instrument name that says melody, vocal, voice,
           solo or lead (or メロ, 主旋律, 歌) scores high, and so do an
           instrument that usually plays a tune, one note at a time, a range
           a voice can sing, a voice that goes on through the song and the
           highest pitch of the voices above the bass. With two
           voices or more, the highest line of all but the drums is a
           candidate too. Given only one of --track and --channel, the best
           voice of those it names is read.
           Of notes sounding together the highest is kept; a higher note ends
           the one under it. A sixteenth note of the file becomes a sixteenth
           of the target: 2 ticks for doremi, p207, events and mid, 1 for p206
           and t, whatever the file's tempos. Notes the target notation cannot
           write and read back are left out. Standard error tells the voice
           read, the Kanora tempo nearest to the file's first tempo and, on one
           line, how many notes were left out: drums, overlaps, out of range,
           beyond the buffer (2000 events). The melody track's name (else the
           first track's) becomes the title: UTF-8 where it is valid UTF-8,
           else CP932 (Shift_JIS), its first line cut to 100 bytes. The file's
           first tempo is the tempo written: the one Kanora wrote the file with
           where a tempo plays its quarter note exactly, else its beats per
           minute rounded.

Output (--to):
  doremi   melody file in Do-Re-Mi notation (ドレミ)
  p206     melody file in P206 series key sequences
  p207     melody file in P207 series key sequences
  t        melody file in T series key sequences
           Each writes exactly what Kanora saves: title, CR LF, type line, CR LF,
           melody text, all in CP932. The text is written afresh from the events,
           so it may differ from the text that was read. A title so long that
           the type line would end past byte 999 is refused (exit status 2):
           Kanora could not open the file.
  events   "# ticks-per-sixteenth N", then one line "STATUS NOTE VELOCITY TICK"
           per event.
  mid      Standard MIDI File (format 0) that plays the performance once, as
           Kanora's playback sounds: division 4 x ticks per sixteenth, the
           title as the track name, a tempo event giving Kanora's own tick
           length, a program change on channel 1, every event at its tick
           (events on one tick in their order). When the melody is on one
           channel and every note ends within a sixteenth of its start (a
           recording, or a melody file read), each note is held for its
           written length, up to where the next note starts (the last one to
           its own note-off, at least 4 ticks); otherwise each note ends at its
           own note-off (one a tick before the next note of its channel joins
           it), and a note never ended ends where playback would loop. End of
           track where playback would loop, or where the last note ends.
  rtttl    RTTTL text: each note at the nearest duration, dotted or not. When
           every note ends within a sixteenth of its start (a recording, or a
           melody file read), a note lasts until the next one starts and the
           last note at least 4 ticks; otherwise (RTTTL and MIDI read in) each
           note lasts to its own end and the silence after it is written as
           pauses. Silence before the first note and beyond a dotted whole note
           is written as pauses; d= and o= are those that make the text
           shortest. A melody outside octaves 4-7 is moved by whole octaves
           into them, and a note outside even so on its own, with a warning.
  wav      audio file, WAV 16-bit PCM
  flac     audio file, FLAC 16-bit
  ogg      audio file, Ogg Vorbis
           Each is the melody rendered by Kanora's built-in synth (FluidSynth)
           as its playback sounds, stereo at 48000 Hz: the SoundFont, the
           instrument on channel 1, the events' velocities, one event at each
           of its ticks of the tempo's tick length, the loop played --loops
           times, then every note released and its tail kept until silence
           (at most 10 seconds). At most 30 minutes. Scaled so that the loudest
           sample is 1 dB below full scale; the title is the file's title
           (UTF-8).

Options:
  --octave -1|0|+1   octave of the notes read from a melody file or RTTTL
                     (default 0)
  --velocity N       velocity of the notes read from a melody file or RTTTL,
                     0-127 (default 100)
  --tempo N          tempo of the MIDI or audio file and the RTTTL b=, 1-999
                     (default: the b= of RTTTL read, the first tempo of a MIDI
                     file read, else 120); a MIDI file cannot hold tempos
                     below 4
  --instrument N     General MIDI program of channel 1 in the MIDI or audio file,
                     0-127 (default 0, piano)
  --loops N          passes of the loop in an audio file, 1-99 (default 1)
  --soundfont PATH   SoundFont of the audio files (default
                     /usr/share/sounds/sf2/default-GM.sf2, as the program's)
  --title TEXT       title of the melody file written, given in UTF-8; it must be
                     one line of characters that CP932 can hold (default: the
                     title of the input file; none for event lines)
  --name NAME        name of the RTTTL written, printable ASCII without ":"
                     (default: the title when it is such ASCII, else
                     "kanora"); cut at 10 characters, the limit of handsets
  --track N          MIDI file: the track to read, 1-65535 as MIDI editors count
  --channel N        MIDI file: the channel to read, 1-16
  --transpose N      MIDI file: semitones added to every note, -127 to 127
  --fit              MIDI file: move the notes by whole octaves so that the target
                     notation keeps the most of them
  --list-voices      MIDI file: instead of converting, print the voices a melody
                     can be read from, best first, one a line: the voice read
                     marked "*", track, channel, name, General MIDI program,
                     notes, range, the share of notes sounding together with
                     another, the share of the song it sounds, score, and what
                     the notes show (drums, bass, chords, named); track and
                     channel 0 stand for the highest line of all voices.
                     --track and --channel narrow the list; no --to is needed.
  -o FILE, --output FILE
                     write the result to FILE instead of standard output ("-":
                     standard output); FILE is replaced only once the new content
                     is whole, so a conversion or a write that fails leaves it as
                     it was
  --help, -h         show this help
  --version          show the version

Tempos: Kanora's clock ticks in whole milliseconds, (15000 / ticks per
sixteenth) / tempo, truncated, so some tempos play slightly fast. Quarter notes
a minute that each tempo of Kanora's menu plays (the menu's "60" sets 65):
  tempo                65      75     100    120     125    150    200
  1 tick/sixteenth     65.22   75     100    120     125    150    200
  2 ticks/sixteenth    65.22   75     100    120.97  125    150    202.70
that is 0.3 % fast at 65, 0.8 % at 120 and 1.4 % at 200 with 2 ticks per
sixteenth, exact elsewhere. A MIDI file written carries the tempo played.

Notes are written in the notations as Kanora writes them: a note lasts until the
next one starts, the last note lasts 4 ticks, and each notation rounds lengths
down to its own unit. Do-Re-Mi and P207 text is read at 2 ticks per sixteenth
note, P206 and T series text at 1.

Exit status: 0 success; 1 a file could not be read or the output not written;
2 bad usage, a bad value, a bad event line, malformed RTTTL, a melody file
without a type line, a SoundFont that cannot be used, or a MIDI or audio file
to be written to a terminal.

Examples:
  kanora-convert --to p207 song.txt > song-p207.txt
  kanora-convert --to mid --tempo 150 --instrument 73 -o song.mid song.txt
  kanora-convert --to events song.txt
  kanora-convert --to ogg --instrument 80 --loops 3 song.txt > song.ogg
  kanora-convert --from rtttl --to p207 --octave -1 tune.rtttl > tune.txt
  kanora-convert --to rtttl --name Tune --tempo 140 song.txt
  kanora-convert --from mid --to p206 --fit song.mid > song-p206.txt
  kanora-convert --from mid --list-voices song.mid
  printf '144 60 100 0\n144 60 0 1\n144 64 100 4\n144 64 0 5\n' |
      kanora-convert --from events --to doremi --title "ドレミの歌"
)";

// The text is built on the first call and kept in a function-local static, so later calls return
// the same pointer, which stays valid for the rest of the program.
const char* HelpText() {
  // The words of --from and --to come from the tables that define them.
  static const std::string text = [] {
    std::vector<std::string_view> textInputs;
    for (std::string_view word : SourceWords()) {
      // Words with no format row (file, events) or whose row has no magic bytes count as text
      // inputs, so binary formats such as mid are left out of the usage line.
      const formats::FormatInfo* row = formats::FindFormat(word);
      if (!row || row->magic.empty()) textInputs.push_back(word);
    }
    std::string help = kHelpText;
    const auto put = [&help](std::string_view mark, const std::string& words) {
      // Only the first occurrence of the mark is replaced; each of @FROM@ and @TO@ appears exactly
      // once in kHelpText.
      help.replace(help.find(mark), mark.size(), words);
    };
    // With "|" as both separators the words read "file|events|rtttl" in the style of the usage
    // line, with no " or ".
    put("@FROM@", OneOf(textInputs, "|", "|"));
    put("@TO@", OneOf(TargetWords(), "|", "|"));
    return help;
  }();
  return text.c_str();
}

}  // namespace convert

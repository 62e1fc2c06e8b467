#include "cli/Convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>
#include <optional>

#include "formats/audio/AudioExport.h"
#include "notation/EventBuffer.h"
#include "cli/EventLines.h"
#include "formats/audio/MelodyRender.h"
#include "formats/MelodyLine.h"
#include "notation/Notation.h"
#include "notation/NoteEvent.h"
#include "notation/PhoneTypes.h"
#include "formats/Rtttl.h"
#include "files/SongFile.h"
#include "formats/SmfWriter.h"
#include "formats/SmfReader.h"
#include "formats/VoiceChoice.h"
#include "files/Cp932.h"

namespace convert {
namespace {

constexpr const char* kNoTypeLine = "携帯電話タイプが未指定のため読み込めません。";

// What the program's view holds of a melody, from a fresh start.
struct Melody {
  std::array<NoteEvent, kEventCapacity> events{};
  int count = 0;
  int phoneType = notation::kDoremi;
  int ticksPerSixteenth = 1;
  std::string title;
  std::string songText;
  std::optional<int> tempo;  // the tempo the input gave, if it gives one

  EventBuffer buffer() { return EventBuffer{events.data(), &count}; }

  // The phone-type command of the menu: set the type and, where the type's row says
  // so, the resolution, then write the events in the type's notation.
  void RunPhoneTypeCommand(int type) {
    const notation::PhoneTypeInfo* row = notation::FindPhoneType(type);
    if (!row) return;
    phoneType = type;
    if (row->ticksPerSixteenth) ticksPerSixteenth = *row->ticksPerSixteenth;
    songText = row->render(events.data(), count, ticksPerSixteenth);
  }
};

std::string Prefixed(const std::string& message) {
  return "kanora-convert: " + message + "\n";
}

// What an import that reached the end of the 16-bit ticks left out.
std::string LastTickWarning(std::int64_t count, const char* what) {
  return "warning: ticks end at " + std::to_string(kLastTick) + "; the melody was cut there " +
         "and the last " + std::to_string(count) + " " + what + " were left out";
}

// The bytes of a melody file the Open command reads: no more than its limit.
std::string ReadMelodyFileBytes(const ReadChunk& input) {
  std::string bytes(songfile::kReadLimit, '\0');
  std::size_t size = 0;
  while (size < bytes.size()) {
    const std::size_t got = input(bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    size += got;
  }
  bytes.resize(size);
  return bytes;
}

// The performance rendered by the built-in synth as the options say, into the file.
// The tempo is that of the options, or the one the input gave (RTTTL's b=).
void WriteAudio(const Options& options, int tempo, const Melody& m, Outcome& result) {
  audioexport::RenderSettings settings;
  settings.soundFontPath = options.soundFont;
  settings.instrument = options.instrument;
  settings.periodMs = formats::PlaybackPeriodMs(m.ticksPerSixteenth, tempo);
  settings.loops = options.loops;

  audioexport::AudioExport audio =
      audioexport::ExportAudio(m.events.data(), m.count, settings, options.audioFormat);
  switch (audio.status) {
    case audioexport::AudioExport::kTooLong:
      result.exitCode = 2;
      result.err += Prefixed("the audio would last " + std::to_string(audio.lengthMs / 1000) +
                             " seconds; an audio file may last at most " +
                             std::to_string(audioexport::kLongestAudioMs / 1000) +
                             " seconds (raise --tempo or lower --loops)");
      return;
    case audioexport::AudioExport::kSoundFontProblem:
      result.exitCode = 2;
      result.err += Prefixed(audio.message);
      return;
    case audioexport::AudioExport::kWriteFailed:
      result.exitCode = 1;
      result.err += Prefixed("cannot write the audio file: " + audio.message);
      return;
    case audioexport::AudioExport::kWritten: break;
  }
  if (audio.notReached > 0) {
    result.err += Prefixed("warning: the last " + std::to_string(audio.notReached) +
                           " events come after a tick that went back (past 65535); "
                           "playback never reaches them and stops looping there, and so "
                           "does the audio file");
  }
  result.out = std::move(audio.bytes);
}

// RTTTL text is read whole; more than this is not a ringtone.
constexpr std::size_t kRtttlReadLimit = 1 << 20;

// Up to `limit` bytes of the input, and whether more followed.
std::string ReadUpTo(const ReadChunk& input, std::size_t limit, bool& more) {
  std::string bytes(limit + 1, '\0');
  std::size_t size = 0;
  while (size < bytes.size()) {
    const std::size_t got = input(bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    size += got;
  }
  more = size > limit;
  bytes.resize(std::min(size, limit));
  return bytes;
}

// The resolution an imported melody (MIDI or RTTTL) is read at: that of the target's
// notation, as the program's Import reads it; 2 for event lines, MIDI files and RTTTL,
// the finer of the program's two.
int ImportTicksPerSixteenth(const Options& options) {
  return options.to == Target::kMelodyFile ? formats::ImportTicksPerSixteenth(options.toPhoneType)
                                           : 2;
}

// The grid an imported melody's onsets are rounded to: what the target's notation can
// hold, any tick for the other targets.
int ImportGridTicks(const Options& options) {
  return options.to == Target::kMelodyFile ? formats::NotationGridTicks(options.toPhoneType) : 1;
}

// "N notes moved by up to X sixteenth": how far rounding to the grid moved notes, as a
// plain fraction where one fits.
std::string MovedNotes(int moved, double sixteenths) {
  std::string by;
  for (int denominator : {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64}) {
    const double numerator = sixteenths * denominator;
    if (std::abs(numerator - std::round(numerator)) < 1e-9) {
      const long n = std::lround(numerator);
      by = denominator == 1 ? std::to_string(n)
                            : std::to_string(n) + "/" + std::to_string(denominator);
      break;
    }
  }
  if (by.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", sixteenths);
    by = text;
  }
  return std::to_string(moved) + " notes moved by up to " + by + " sixteenth";
}

// Reads RTTTL text into the melody; false with the message on failure.
bool ReadRtttl(const Options& options, const ReadChunk& input, Melody& m, std::string& err) {
  bool more = false;
  const std::string text = ReadUpTo(input, kRtttlReadLimit, more);
  if (more) {
    err = Prefixed("RTTTL text longer than " + std::to_string(kRtttlReadLimit) +
                   " bytes is not read");
    return false;
  }
  formats::RtttlSong song;
  formats::RtttlError error;
  if (!formats::ParseRtttl(text, song, error)) {
    err = Prefixed("RTTTL error at byte offset " + std::to_string(error.offset) + ": " +
                   error.message);
    return false;
  }
  m.ticksPerSixteenth = ImportTicksPerSixteenth(options);
  const int phoneType = options.to == Target::kMelodyFile ? options.toPhoneType : -1;
  const formats::RtttlFitReport fit = formats::FitRtttlSong(song, phoneType, 12 * options.octave);
  const formats::RtttlReadReport report = formats::AppendRtttlSong(
      song, m.buffer(), m.ticksPerSixteenth, static_cast<std::uint8_t>(options.velocity),
      12 * options.octave, ImportGridTicks(options),
      /*rests=*/options.to == Target::kMelodyFile);
  if (fit.octaveShift != 0) {
    err += Prefixed("RTTTL notes moved " + std::to_string(fit.octaveShift) +
                    " octave(s) so that the notation written keeps the most of them");
  }
  if (fit.outOfRange > 0) {
    err += Prefixed("warning: " + std::to_string(fit.outOfRange) +
                    " notes lie outside what the notation written can write and read back "
                    "and were left out");
  }
  // The title a melody file holds: one line of at most the edit dialog's bytes.
  if (formats::IsRtttlName(song.name)) m.title = songfile::BoundedTitle(song.name);
  m.tempo = song.beatsPerMinute;
  if (report.dropped > 0) {
    err += Prefixed("warning: the buffer holds " + std::to_string(kEventCapacity / 2) +
                    " notes; the last " + std::to_string(report.dropped) + " were left out");
  }
  if (report.pastLastTick > 0) {
    err += Prefixed(LastTickWarning(report.pastLastTick, "notes"));
  }
  if (report.tooClose > 0) {
    err += Prefixed("warning: " + std::to_string(report.tooClose) +
                    " notes were left out: another note rounded onto the same tick");
  }
  if (report.moved > 0) err += Prefixed(MovedNotes(report.moved, report.movedBy));
  if (report.trailingPauses > 0) {
    err += Prefixed("warning: " + std::to_string(report.trailingPauses) +
                    " pauses after the last note were left out: a pause only lengthens "
                    "the note before the next one");
  }
  return true;
}

// A MIDI file is read whole, up to a size no melody file comes near.
constexpr std::size_t kMidiReadLimit = 16u << 20;


// The whole MIDI file, up to its limit.
bool ReadMidiBytes(const ReadChunk& input, std::string& bytes, Outcome& result) {
  char chunk[65536];
  for (std::size_t got; (got = input(chunk, sizeof chunk)) > 0;) {
    if (bytes.size() + got > kMidiReadLimit) {
      result.exitCode = 2;
      result.err = Prefixed("the MIDI file is larger than " +
                            std::to_string(kMidiReadLimit >> 20) + " MiB");
      return false;
    }
    bytes.append(chunk, got);
  }
  return true;
}

// A name as the terminal shows it: UTF-8 as it is, anything else read as CP932, which
// most Japanese MIDI files are written in; control characters as spaces.
std::string NameToShow(const std::string& raw) {
  std::string name = formats::NameIsUtf8(raw) ? raw : cp932::ToUtf8(raw);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return name;
}

std::string NoteName(int note) {
  static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F",
                                           "F#", "G", "G#", "A", "A#", "B"};
  return kNames[note % 12] + std::to_string(note / 12 - 1);
}

// --list-voices: the candidates, best first, the one the import reads marked.
Outcome ListVoices(const Options& options, const ReadChunk& input) {
  Outcome result;
  std::string bytes;
  if (!ReadMidiBytes(input, bytes, result)) return result;
  formats::SmfSong song;
  std::string error;
  if (!formats::ReadSmf(bytes, song, error)) {
    result.exitCode = 2;
    result.err = Prefixed(error);
    return result;
  }
  const std::vector<formats::VoiceCandidate> voices =
      formats::RankVoices(song, {options.track, options.channel});
  result.out = "  track channel name                 program notes range    overlap sounds  score  shows\n";
  char line[256];
  for (std::size_t i = 0; i < voices.size(); ++i) {
    const formats::VoiceCandidate& v = voices[i];
    std::string shows;
    for (const auto& [flag, word] : {std::pair{v.drums, "drums"}, std::pair{v.bass, "bass"},
                                     std::pair{v.chords, "chords"}, std::pair{v.named, "named"}}) {
      if (flag) shows += shows.empty() ? word : std::string(",") + word;
    }
    if (v.allVoices) shows = "highest line of all voices";
    const std::string program = v.program < 0 ? "-" : std::to_string(v.program);
    const std::string range = NoteName(v.lowest) + "-" + NoteName(v.highest);
    std::snprintf(line, sizeof line, "%c %5d %7d ", i == 0 ? '*' : ' ', v.track, v.channel);
    result.out += line;
    // Padded by characters, not bytes, so that a Japanese name keeps the columns.
    std::string name = NameToShow(v.name);
    std::size_t shown = 0;
    for (unsigned char c : name) shown += (c & 0xC0) != 0x80;
    result.out += name + std::string(shown < 20 ? 21 - shown : 1, ' ');
    std::snprintf(line, sizeof line, "%7s %5d %-8s %6d%% %5d%% %6.1f  %s\n", program.c_str(),
                  v.notes, range.c_str(), v.overlapPercent, v.soundingPercent, v.score,
                  shows.c_str());
    result.out += line;
  }
  if (voices.empty()) {
    result.exitCode = 2;
    result.err = Prefixed("the MIDI file holds no notes" +
                          std::string(options.track || options.channel ? " in the voices asked for"
                                                                       : " outside the drum channel 10"));
  }
  return result;
}

// --from mid: one voice of the file as the melody, what was left out on standard error.
bool ImportMidi(const Options& options, const ReadChunk& input, Melody& m, Outcome& result) {
  std::string bytes;
  if (!ReadMidiBytes(input, bytes, result)) return false;
  formats::SmfSong song;
  std::string error;
  formats::MelodyImportSettings settings;
  settings.track = options.track;
  settings.channel = options.channel;
  settings.ticksPerSixteenth = ImportTicksPerSixteenth(options);
  settings.phoneType = options.to == Target::kMelodyFile ? options.toPhoneType : -1;
  settings.transpose = options.transpose;
  settings.fit = options.fit;
  formats::MelodyImportReport report;
  if (!formats::ReadSmf(bytes, song, error) ||
      !formats::ImportMelody(song, settings, m.buffer(), report, error)) {
    result.exitCode = 2;
    result.err = Prefixed(error);
    return false;
  }
  m.ticksPerSixteenth = settings.ticksPerSixteenth;

  const std::uint32_t us = song.firstTempo();
  std::string info = report.allVoices
                         ? std::string("MIDI highest line of all voices")
                         : "MIDI track " + std::to_string(report.track) + ", channel " +
                               std::to_string(report.channel);
  if (!report.name.empty()) info += " (" + NameToShow(report.name) + ")";
  info += ": " + std::to_string(report.notes) + " notes";
  if (report.octaveShift != 0) {
    info += ", moved " + std::to_string(report.octaveShift) + " octave(s)";
  }
  info += "; first tempo " + std::to_string(static_cast<int>(60.0e6 / us + 0.5)) +
          " bpm, nearest Kanora tempo " + std::to_string(report.nearestTempo);
  if (report.moved > 0) info += "; " + MovedNotes(report.moved, report.movedBy);
  result.err += Prefixed(info);
  if (report.beyondBuffer > 0) {
    result.err += Prefixed("warning: the buffer holds " + std::to_string(kEventCapacity) +
                           " events; the melody was cut after " +
                           std::to_string(report.notes) + " notes");
  }
  if (report.anythingLeftOut()) {
    result.err += Prefixed("left out: " + std::to_string(report.drums) + " drums, " +
                           std::to_string(report.overlaps) + " overlaps, " +
                           std::to_string(report.outOfRange) + " out of range, " +
                           std::to_string(report.beyondBuffer) + " beyond the buffer");
  }
  return true;
}

}  // namespace

Outcome Convert(const Options& options, const ReadChunk& input) {
  Outcome result;
  Melody m;

  if (options.from == Source::kFile) {
    notation::ReaderSettings settings;
    settings.octave = options.octave + 1;
    settings.velocity = static_cast<std::uint8_t>(options.velocity);
    songfile::LoadedMelody loaded = songfile::LoadSongFileContent(
        songfile::ContentFromFileBytes(ReadMelodyFileBytes(input)), m.buffer(), settings);
    m.title = std::move(loaded.title);
    if (!loaded.found) {
      result.exitCode = 2;
      result.err = std::string(kNoTypeLine) + "\n";
      return result;
    }
    m.phoneType = loaded.phoneType;
    m.songText = std::move(loaded.songText);
    m.ticksPerSixteenth = loaded.ticksPerSixteenth;
  } else if (options.from == Source::kRtttl) {
    if (!ReadRtttl(options, input, m, result.err)) {
      result.exitCode = 2;
      return result;
    }
  } else if (options.from == Source::kMidi) {
    if (options.listVoices) return ListVoices(options, input);
    if (!ImportMidi(options, input, m, result)) return result;
  } else {
    std::string error;
    std::int64_t dropped = 0;
    if (!ReadEventLines(input, m.buffer(), error, dropped)) {
      result.exitCode = 2;
      result.err = Prefixed(error);
      return result;
    }
    // Reading stops storing at a full buffer or at the end of the ticks, whichever
    // comes first; with room left it was the ticks.
    if (dropped > 0 && m.count == kEventCapacity) {
      result.err += Prefixed("warning: the buffer holds " + std::to_string(kEventCapacity) +
                             " events; the last " + std::to_string(dropped) +
                             " were left out");
    } else if (dropped > 0) {
      result.err += Prefixed(LastTickWarning(dropped, "events"));
    }
  }
  if (options.hasTitle) m.title = options.title;
  const int tempo = options.hasTempo ? options.tempo : m.tempo.value_or(options.tempo);

  switch (options.to) {
    case Target::kMelodyFile:
      m.RunPhoneTypeCommand(options.toPhoneType);
      // A file whose type line Open cannot reach could never be read again.
      if (!songfile::TypeLineWithinReadLimit(m.title, m.phoneType)) {
        result.exitCode = 2;
        result.err += Prefixed("the title is " + std::to_string(m.title.size()) +
                               " bytes: the type line after it would end past byte " +
                               std::to_string(songfile::kReadLimit) +
                               ", the most Kanora reads of a melody file, and the file "
                               "could not be opened; nothing was written (shorten it with "
                               "--title)");
        return result;
      }
      result.out = songfile::SongFileContent(m.title, m.phoneType, m.songText);
      break;
    case Target::kEvents:
      result.out = WriteEventLines(m.events.data(), m.count, m.ticksPerSixteenth);
      break;
    case Target::kMidi: {
      std::uint32_t unused = 0;
      if (!formats::MicrosecondsPerQuarter(m.ticksPerSixteenth, tempo, unused)) {
        result.exitCode = 2;
        result.err += Prefixed("--tempo " + std::to_string(tempo) +
                               " is too slow for a MIDI file; the slowest it can hold is " +
                               std::to_string(formats::SlowestMidiTempo(m.ticksPerSixteenth)));
        return result;
      }
      formats::SmfReport report;
      result.out = formats::WriteStandardMidiFile(m.events.data(), m.count, m.ticksPerSixteenth,
                                         tempo, options.instrument, report);
      if (report.notMidi > 0) {
        result.err += Prefixed("warning: " + std::to_string(report.notMidi) +
                               " events are not MIDI channel messages (status 128-239 with "
                               "data 0-127) and were left out of the MIDI file");
      }
      if (report.notReached > 0) {
        result.err += Prefixed("warning: the last " + std::to_string(report.notReached) +
                               " events come after a tick that went back (past 65535); "
                               "playback never reaches them and neither does the MIDI file");
      }
      break;
    }
    case Target::kRtttl: {
      formats::RtttlWriteReport report;
      const std::optional<std::string> name =
          options.hasName ? std::optional<std::string>(options.name) : std::nullopt;
      result.out = formats::WriteRtttl(m.events.data(), m.count, m.ticksPerSixteenth,
                                       formats::RtttlName(name, m.title), tempo, report);
      if (report.outside > 0) {
        std::string what = "warning: " + std::to_string(report.outside) +
                           " notes lie outside RTTTL's octaves 4 to 7 (notes 60 to 107)";
        if (report.octaveShift != 0) {
          what += "; the whole melody was written " + std::to_string(std::abs(report.octaveShift)) +
                  (report.octaveShift > 0 ? " octave(s) up" : " octave(s) down");
        }
        if (report.movedByOctaves > 0) {
          what += report.octaveShift != 0 ? ", and " : " and ";
          what += std::to_string(report.movedByOctaves) +
                  " notes outside even so were written whole octaves into them, each on its own";
        }
        result.err += Prefixed(what);
      }
      break;
    }
    case Target::kAudio:
      WriteAudio(options, tempo, m, result);
      break;
    case Target::kNone:
      result.exitCode = 2;
      result.err = Prefixed("--to is missing");
      break;
  }
  return result;
}

}  // namespace convert

#include "Convert.h"

#include <array>

#include "EventBuffer.h"
#include "EventLines.h"
#include "MelodyLine.h"
#include "Notation.h"
#include "NoteEvent.h"
#include "PhoneTypes.h"
#include "SongFile.h"
#include "Smf.h"
#include "SmfReader.h"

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

  EventBuffer buffer() { return EventBuffer{events.data(), &count}; }

  // The phone-type command of the menu: set the type and, where the type's row says
  // so, the resolution, then write the events in the type's notation.
  void RunPhoneTypeCommand(int type) {
    const notation::PhoneTypeInfo* row = notation::FindPhoneType(type);
    if (!row) return;
    phoneType = type;
    if (row->ticksPerSixteenth) ticksPerSixteenth = *row->ticksPerSixteenth;
    songText = row->render(events.data(), count);
  }
};

std::string Prefixed(const std::string& message) {
  return "kanora-convert: " + message + "\n";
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

// A MIDI file is read whole, up to a size no melody file comes near.
constexpr std::size_t kMidiReadLimit = 16u << 20;

// The resolution a MIDI file is read at: that of the target's notation, as its phone-type
// command or, failing that, its reader sets it (a reader sets it even for an empty text);
// 2 for event lines and MIDI files, the finer of the program's two.
int ImportTicksPerSixteenth(const Options& options) {
  const notation::PhoneTypeInfo* row = notation::FindPhoneType(options.toPhoneType);
  if (options.to != Target::kMelodyFile || !row) return 2;
  if (row->ticksPerSixteenth) return *row->ticksPerSixteenth;
  NoteEvent unused[1];
  int count = 0;
  return row->parse(std::string(), 0, EventBuffer{unused, &count}, notation::ReaderSettings{});
}

// --from mid: one voice of the file as the melody, what was left out on standard error.
bool ImportMidi(const Options& options, const ReadChunk& input, Melody& m, Outcome& result) {
  std::string bytes;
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
  std::string info = "MIDI track " + std::to_string(report.track) + ", channel " +
                     std::to_string(report.channel) + ": " + std::to_string(report.notes) +
                     " notes";
  if (report.octaveShift != 0) {
    info += ", moved " + std::to_string(report.octaveShift) + " octave(s)";
  }
  info += "; first tempo " + std::to_string(static_cast<int>(60.0e6 / us + 0.5)) +
          " bpm, nearest Kanora tempo " + std::to_string(report.nearestTempo);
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
  } else if (options.from == Source::kMidi) {
    if (!ImportMidi(options, input, m, result)) return result;
  } else {
    std::string error;
    std::int64_t dropped = 0;
    if (!ReadEventLines(input, m.buffer(), error, dropped)) {
      result.exitCode = 2;
      result.err = Prefixed(error);
      return result;
    }
    if (dropped > 0) {
      result.err += Prefixed("warning: the buffer holds " + std::to_string(kEventCapacity) +
                             " events; the last " + std::to_string(dropped) +
                             " were left out");
    }
  }
  if (options.hasTitle) m.title = options.title;

  switch (options.to) {
    case Target::kMelodyFile:
      m.RunPhoneTypeCommand(options.toPhoneType);
      result.out = songfile::SongFileContent(m.title, m.phoneType, m.songText);
      break;
    case Target::kEvents:
      result.out = WriteEventLines(m.events.data(), m.count, m.ticksPerSixteenth);
      break;
    case Target::kMidi: {
      std::uint32_t unused = 0;
      if (!MicrosecondsPerQuarter(m.ticksPerSixteenth, options.tempo, unused)) {
        result.exitCode = 2;
        result.err += Prefixed("--tempo " + std::to_string(options.tempo) +
                               " is too slow for a MIDI file; the slowest it can hold is " +
                               std::to_string(SlowestMidiTempo(m.ticksPerSixteenth)));
        return result;
      }
      SmfReport report;
      result.out = WriteStandardMidiFile(m.events.data(), m.count, m.ticksPerSixteenth,
                                         options.tempo, options.instrument, report);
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
    case Target::kNone:
      result.exitCode = 2;
      result.err = Prefixed("--to is missing");
      break;
  }
  return result;
}

}  // namespace convert

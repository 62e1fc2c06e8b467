#include "Convert.h"

#include <array>

#include "AudioFileWriter.h"
#include "EventBuffer.h"
#include "EventLines.h"
#include "MelodyRender.h"
#include "Notation.h"
#include "NoteEvent.h"
#include "PhoneTypes.h"
#include "SongFile.h"
#include "Smf.h"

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

// An audio file is built in memory before it goes out; past this length a slow tempo
// or many loops would take more memory than a ringtone ever needs.
constexpr std::uint64_t kLongestAudioMs = 30ull * 60 * 1000;

// The performance rendered by the built-in synth as the options say, into the file.
void WriteAudio(const Options& options, const Melody& m, Outcome& result) {
  audioexport::RenderSettings settings;
  settings.soundFontPath = options.soundFont;
  settings.instrument = options.instrument;
  settings.periodMs = PlaybackPeriodMs(m.ticksPerSixteenth, options.tempo);
  settings.loops = options.loops;

  const audioexport::PlaybackPlan plan = audioexport::PlanPlayback(m.events.data(), m.count,
                                                                   options.loops);
  const std::uint64_t lengthMs = audioexport::PlayedLengthMs(plan, settings.periodMs);
  if (lengthMs > kLongestAudioMs) {
    result.exitCode = 2;
    result.err += Prefixed("the audio would last " + std::to_string(lengthMs / 1000) +
                           " seconds; an audio file may last at most " +
                           std::to_string(kLongestAudioMs / 1000) +
                           " seconds (raise --tempo or lower --loops)");
    return;
  }

  audioexport::AudioFileWriter file(options.audioFormat, audioexport::kSampleRate,
                                    audioexport::kChannels);
  const audioexport::RenderOutcome rendered = audioexport::RenderMelody(
      m.events.data(), m.count, settings,
      [&file](const float* frames, int count) { return file.Write(frames, count); });
  if (!rendered.problem.empty()) {
    result.exitCode = 2;
    result.err += Prefixed(rendered.problem);
    return;
  }
  std::string bytes = file.Finish();
  if (!rendered.ok || !file.ok()) {
    result.exitCode = 1;
    result.err += Prefixed("cannot write the audio file: " + file.error());
    return;
  }
  if (plan.notReached > 0) {
    result.err += Prefixed("warning: the last " + std::to_string(plan.notReached) +
                           " events come after a tick that went back (past 65535); "
                           "playback never reaches them and stops looping there, and so "
                           "does the audio file");
  }
  result.out = std::move(bytes);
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
    case Target::kAudio:
      WriteAudio(options, m, result);
      break;
    case Target::kNone:
      result.exitCode = 2;
      result.err = Prefixed("--to is missing");
      break;
  }
  return result;
}

}  // namespace convert

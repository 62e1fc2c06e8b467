// Real-time factor of audio export: the time the built-in synth takes to render a full
// event buffer and libsndfile to encode it, over the length of the audio produced.
// A factor of 0.01 renders a minute of melody in 0.6 s. Then the level: the peak the
// synth renders a short melody at for each of the 128 General MIDI programs, and the
// peak of the exported file read back, which is brought to a level of its own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/audio/AudioExport.h"
#include "formats/audio/AudioFileWriter.h"
#include "formats/audio/MelodyRender.h"
#include "platform/MidiOutApi.h"
#include "tests/formats/audio/AudioFileReader.h"
#include "midi/Midi.h"

namespace {

using Clock = std::chrono::steady_clock;

// 1000 notes, the buffer full: a sixteenth each with a sixteenth's rest, climbing and
// falling over two octaves, as a long melody written at 1 tick per sixteenth.
std::vector<NoteEvent> LongMelody() {
  std::vector<NoteEvent> events;
  for (int i = 0; i < kEventCapacity / 2; ++i) {
    const int step = i % 48;
    const auto note = std::uint8_t(60 + (step < 24 ? step : 48 - step));
    events.push_back({midi::kNoteOn, note, std::uint8_t(60 + i % 60), std::uint16_t(2 * i)});
    events.push_back({midi::kNoteOn, note, 0, std::uint16_t(2 * i + 1)});
  }
  return events;
}

// Eight notes from C4 up to C6 at velocity 100, a quarter note each with a sixteenth's
// rest, as a ringtone played on the pads: the level a listener hears from a program.
std::vector<NoteEvent> ShortMelody() {
  std::vector<NoteEvent> events;
  int tick = 0;
  for (int note : {60, 64, 67, 72, 76, 79, 83, 84}) {
    events.push_back({midi::kNoteOn, std::uint8_t(note), 100, std::uint16_t(tick)});
    events.push_back({midi::kNoteOn, std::uint8_t(note), 0, std::uint16_t(tick + 4)});
    tick += 5;
  }
  return events;
}

double Dbfs(double peak) { return 20.0 * std::log10(peak); }

// The peak of every program, before and after export; the spread before is what a
// fixed gain would have to span.
int PrintLevels() {
  const std::vector<NoteEvent> events = ShortMelody();
  audioexport::RenderSettings settings;
  settings.soundFontPath = platform::DefaultSoundFontPath();
  settings.periodMs = 125;
  std::vector<double> before, after;
  const auto start = Clock::now();
  for (int program = 0; program < 128; ++program) {
    settings.instrument = program;
    const audioexport::AudioExport exported = audioexport::ExportAudio(
        events.data(), int(events.size()), settings, audioexport::AudioFormat::kWav);
    if (exported.status != audioexport::AudioExport::kWritten) {
      std::fprintf(stderr, "audio_export: program %d: %s\n", program, exported.message.c_str());
      return 1;
    }
    before.push_back(Dbfs(exported.renderedPeak));
    after.push_back(audiotest::Decode(exported.bytes).PeakDbfs());
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const auto quietest = std::min_element(before.begin(), before.end());
  const auto loudest = std::max_element(before.begin(), before.end());
  std::vector<double> sorted = before;
  std::sort(sorted.begin(), sorted.end());
  std::printf("\npeak dBFS over the 128 programs, 8 notes C4-C6 at velocity 100 (%.1f s):\n",
              took);
  std::printf("%-24s %8s %8s %8s\n", "", "lowest", "median", "highest");
  std::printf("%-24s %8.1f %8.1f %8.1f   (quietest program %d, loudest %d, piano %.1f)\n",
              "rendered by the synth", *quietest, sorted[64], *loudest,
              int(quietest - before.begin()), int(loudest - before.begin()), before[0]);
  std::sort(after.begin(), after.end());
  std::printf("%-24s %8.2f %8.2f %8.2f\n", "exported file", after.front(), after[64],
              after.back());
  std::printf("a fixed gain to put the loudest at -1 dBFS leaves the quietest at %.1f dBFS\n",
              *quietest - *loudest - 1.0);
  return 0;
}

}  // namespace

int main() {
  const std::vector<NoteEvent> events = LongMelody();
  audioexport::RenderSettings settings;
  settings.soundFontPath = platform::DefaultSoundFontPath();
  settings.periodMs = 125;  // tempo 120 at 1 tick per sixteenth
  settings.loops = 1;

  struct Target {
    const char* name;
    audioexport::AudioFormat format;
  };
  const Target targets[] = {{"render only", audioexport::AudioFormat::kWav},
                            {"wav", audioexport::AudioFormat::kWav},
                            {"flac", audioexport::AudioFormat::kFlac},
                            {"ogg", audioexport::AudioFormat::kOgg}};
  std::printf("%-12s %10s %10s %8s %10s\n", "target", "audio s", "took s", "factor", "bytes");
  for (const Target& t : targets) {
    const bool encode = std::string(t.name) != "render only";
    audioexport::AudioFileWriter file(t.format, audioexport::kSampleRate, audioexport::kChannels);
    const auto start = Clock::now();
    const auto outcome = audioexport::RenderMelody(
        events.data(), int(events.size()), settings, [&](const float* frames, int count) {
          return !encode || file.Write(frames, count);
        });
    const std::string bytes = encode ? file.Finish() : std::string();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (!outcome.ok) {
      std::fprintf(stderr, "audio_export: %s\n", outcome.problem.c_str());
      return 1;
    }
    const double seconds = double(outcome.frames) / audioexport::kSampleRate;
    std::printf("%-12s %10.1f %10.3f %8.4f %10zu\n", t.name, seconds, took, took / seconds,
                bytes.size());
  }
  // The export itself renders twice: once to find the peak, once to write.
  const auto start = Clock::now();
  const audioexport::AudioExport exported = audioexport::ExportAudio(
      events.data(), int(events.size()), settings, audioexport::AudioFormat::kWav);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const double seconds = double(exported.bytes.size()) / (4.0 * audioexport::kSampleRate);
  std::printf("%-12s %10.1f %10.3f %8.4f %10zu\n", "export wav", seconds, took, took / seconds,
              exported.bytes.size());
  return PrintLevels();
}

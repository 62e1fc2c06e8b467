// Real-time factor of audio export: the time the built-in synth takes to render a full
// event buffer and libsndfile to encode it, over the length of the audio produced.
// A factor of 0.01 renders a minute of melody in 0.6 s.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/audio/AudioFileWriter.h"
#include "formats/audio/MelodyRender.h"
#include "platform/MidiOutApi.h"

namespace {

using Clock = std::chrono::steady_clock;

// 1000 notes, the buffer full: a sixteenth each with a sixteenth's rest, climbing and
// falling over two octaves, as a long melody written at 1 tick per sixteenth.
std::vector<NoteEvent> LongMelody() {
  std::vector<NoteEvent> events;
  for (int i = 0; i < kEventCapacity / 2; ++i) {
    const int step = i % 48;
    const auto note = std::uint8_t(60 + (step < 24 ? step : 48 - step));
    events.push_back({0x90, note, std::uint8_t(60 + i % 60), std::uint16_t(2 * i)});
    events.push_back({0x90, note, 0, std::uint16_t(2 * i + 1)});
  }
  return events;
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
  return 0;
}

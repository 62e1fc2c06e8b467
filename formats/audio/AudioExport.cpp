#include "formats/audio/AudioExport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace audioexport {

AudioExport ExportAudio(const NoteEvent* events, int count, const RenderSettings& settings,
                        AudioFormat format, const std::string& titleUtf8) {
  AudioExport result;
  const PlaybackPlan plan = PlanPlayback(events, count, settings.loops);
  result.notReached = plan.notReached;
  result.lengthMs = PlayedLengthMs(plan, settings.periodMs);
  if (result.lengthMs > kLongestAudioMs) {
    result.status = AudioExport::kTooLong;
    return result;
  }

  // The synth plays at the level live playback needs beside other programs, far below
  // full scale, and how loud a melody comes out depends on its instrument, notes,
  // velocities and SoundFont. The file is brought to the level of other audio files:
  // a first pass finds the peak, and the second is scaled to put it at kPeakDbfs. The
  // synth renders the same events the same way each time (no reverb, no chorus,
  // nothing random), so the second pass peaks where the first did; keeping the first
  // would cost memory the length of the file in floats.
  float peak = 0;
  const RenderOutcome measured =
      RenderMelody(events, count, settings, [&peak](const float* frames, int n) {
        for (const float* s = frames; s != frames + std::ptrdiff_t(n) * kChannels; ++s)
          peak = std::max(peak, std::abs(*s));
        return true;
      });
  if (!measured.problem.empty()) {
    result.status = AudioExport::kSoundFontProblem;
    result.message = measured.problem;
    return result;
  }
  result.renderedPeak = peak;
  const float gain =
      peak < kSilentPeak ? 1.0f : float(std::pow(10.0, kPeakDbfs / 20.0) / double(peak));

  AudioFileWriter file(format, kSampleRate, kChannels);
  if (!titleUtf8.empty()) file.SetTitle(titleUtf8);
  std::vector<float> scaled;
  const RenderOutcome rendered =
      RenderMelody(events, count, settings, [&file, &scaled, gain](const float* frames, int n) {
        scaled.assign(frames, frames + std::ptrdiff_t(n) * kChannels);
        for (float& s : scaled) s *= gain;
        return file.Write(scaled.data(), n);
      });
  if (!rendered.problem.empty()) {
    result.status = AudioExport::kSoundFontProblem;
    result.message = rendered.problem;
    return result;
  }
  std::string bytes = file.Finish();
  if (!rendered.ok || !file.ok()) {
    result.status = AudioExport::kWriteFailed;
    result.message = !file.error().empty() ? file.error() : "the melody could not be rendered";
    return result;
  }
  result.status = AudioExport::kWritten;
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace audioexport

#include "formats/audio/AudioExport.h"

namespace audioexport {

AudioExport ExportAudio(const NoteEvent* events, int count, const RenderSettings& settings,
                        AudioFormat format) {
  AudioExport result;
  const PlaybackPlan plan = PlanPlayback(events, count, settings.loops);
  result.notReached = plan.notReached;
  result.lengthMs = PlayedLengthMs(plan, settings.periodMs);
  if (result.lengthMs > kLongestAudioMs) {
    result.status = AudioExport::kTooLong;
    return result;
  }
  AudioFileWriter file(format, kSampleRate, kChannels);
  const RenderOutcome rendered = RenderMelody(
      events, count, settings,
      [&file](const float* frames, int n) { return file.Write(frames, n); });
  if (!rendered.problem.empty()) {
    result.status = AudioExport::kSoundFontProblem;
    result.message = rendered.problem;
    return result;
  }
  std::string bytes = file.Finish();
  if (!rendered.ok || !file.ok()) {
    result.status = AudioExport::kWriteFailed;
    result.message = file.error();
    return result;
  }
  result.status = AudioExport::kWritten;
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace audioexport

/*
 * Plays a NoteEvent buffer through BuiltinSynth offline, sending each event at the frame the
 * transport clock would, and hands the rendered audio to a sink in chunks. PlanPlayback works out
 * which events playback ever reaches and how many passes it plays, and PlayedLengthMs turns that
 * plan into milliseconds. RenderMelody renders up to each event's frame before sending it, then to
 * the end of the last pass, then releases every note and renders a tail until the synth falls
 * silent or kMaxTailMs runs out. A sink returning false stops the render at that chunk, leaving ok
 * false.
 */
#include "formats/audio/MelodyRender.h"

#include <algorithm>
#include <vector>

#include "sound/synth/BuiltinSynth.h"
#include "platform/MidiOutApi.h"
#include "midi/Midi.h"

namespace audioexport {
namespace {

// Event frames are derived from kSampleRate, so a synth running at another rate would play every
// event at the wrong time.
static_assert(kSampleRate == platform::BuiltinSynth::kSampleRate);

constexpr int kChunkFrames = platform::BuiltinSynth::kPeriodFrames;
// 48000 / 1000 = 48 frames per millisecond, exact.
constexpr std::uint64_t kFramesPerMs = kSampleRate / 1000;

// Renders frames in chunks into the sink. False when the sink stops the render.
class Renderer {
 public:
  Renderer(platform::BuiltinSynth& synth, const AudioSink& sink) : synth_(synth), sink_(sink) {}

  // When written_ has already reached frame, as for events on the same tick, nothing is rendered.
  // The last chunk before frame is only as long as the gap that is left.
  bool RenderUntil(std::uint64_t frame) {
    while (written_ < frame) {
      const int n = static_cast<int>(std::min<std::uint64_t>(kChunkFrames, frame - written_));
      if (!RenderChunk(n)) return false;
    }
    return true;
  }

  bool RenderChunk(int frames) {
    // Cleared so the frames handed over hold only this chunk's render, whichever way the synth
    // fills the buffer.
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    synth_.render(buffer_.data(), frames);
    written_ += static_cast<std::uint64_t>(frames);
    // The sink is given only the frames rendered, even when they fill less of the buffer.
    return sink_(buffer_.data(), frames);
  }

  std::uint64_t written() const { return written_; }

 private:
  platform::BuiltinSynth& synth_;
  const AudioSink& sink_;
  std::vector<float> buffer_ = std::vector<float>(std::size_t(kChunkFrames) * kChannels);
  std::uint64_t written_ = 0;
};

}  // namespace

PlaybackPlan PlanPlayback(const NoteEvent* events, int count, int loops) {
  PlaybackPlan plan;
  // Passes stays 0, so RenderMelody sends no event and the played length is 0.
  if (!events || count <= 0) return plan;  // an empty buffer only wraps: nothing sounds
  // The first event is always reached.
  int reached = 1;
  // Events may share a tick (a note-off and the next note-on): both are played.
  while (reached < count && events[reached].tick >= events[reached - 1].tick) ++reached;
  plan.reached = reached;
  plan.notReached = count - reached;
  // A last played tick of 10 gives passTicks 12.
  plan.passTicks = std::uint32_t(events[reached - 1].tick) + 2;
  // Loops of zero or below still play one pass.
  plan.passes = plan.notReached > 0 ? 1 : std::max(loops, 1);
  return plan;
}

std::uint64_t PlayedLengthMs(const PlaybackPlan& plan, unsigned periodMs) {
  // 2 passes of 12 ticks at 25 ms give 600 ms; the 64-bit product keeps long renders from
  // overflowing.
  return std::uint64_t(plan.passes) * plan.passTicks * periodMs;
}

RenderOutcome RenderMelody(const NoteEvent* events, int count, const RenderSettings& settings,
                           const AudioSink& sink) {
  RenderOutcome outcome;
  outcome.plan = PlanPlayback(events, count, settings.loops);
  platform::BuiltinSynth synth(settings.soundFontPath.empty() ? platform::DefaultSoundFontPath()
                                                               : settings.soundFontPath);
  if (!synth.ok()) {
    outcome.problem = synth.problem();
    return outcome;
  }
  // What the port does when playback starts: the chosen instrument on channel 1.
  synth.shortMessage(midi::kProgramChange,
                     static_cast<std::uint8_t>(settings.instrument & midi::kDataMask), 0);

  Renderer renderer(synth, sink);
  const PlaybackPlan& plan = outcome.plan;
  // A period of 25 ms gives 25 x 48 = 1200 frames per tick.
  const std::uint64_t framesPerTick = std::uint64_t(settings.periodMs) * kFramesPerMs;
  for (int pass = 0; pass < plan.passes; ++pass) {
    // Pass 1 with passTicks 12 and 1200 frames per tick starts at frame 14400.
    const std::uint64_t passStart = std::uint64_t(pass) * plan.passTicks * framesPerTick;
    for (int i = 0; i < plan.reached; ++i) {
      const NoteEvent& e = events[i];
      // The audio is rendered up to the event's frame before the event goes to the synth, so its
      // sound starts exactly there; a stopped sink returns with ok still false.
      if (!renderer.RenderUntil(passStart + e.tick * framesPerTick)) return outcome;
      synth.shortMessage(e.status, e.note, e.velocity);
    }
  }
  // Renders the rest of the last pass, the silence between the last event and the pass's end
  // included.
  if (!renderer.RenderUntil(PlayedLengthMs(plan, settings.periodMs) * kFramesPerMs))
    return outcome;

  // Stopping lets every note ring out, on every channel the events may have used.
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    // The pedal goes up before All Notes Off, since MIDI keeps notes under a held sustain pedal
    // sounding after All Notes Off.
    synth.shortMessage(midi::Status(midi::kControlChange, channel), midi::kSustainPedal, 0);
    synth.shortMessage(midi::Status(midi::kControlChange, channel), midi::kAllNotesOff, 0);
  }
  // With kMaxTailMs of 10000 the tail is at most 480000 frames past the end of the passes.
  const std::uint64_t tailEnd = renderer.written() + std::uint64_t(kMaxTailMs) * kFramesPerMs;
  // Whole chunks are rendered, so a tail cut off by the limit can run up to one chunk past
  // tailEnd.
  while (synth.activeVoices() > 0 && renderer.written() < tailEnd) {
    if (!renderer.RenderChunk(kChunkFrames)) return outcome;
  }
  outcome.ok = true;
  // Counts every frame handed to the sink, the tail included.
  outcome.frames = renderer.written();
  return outcome;
}

}  // namespace audioexport

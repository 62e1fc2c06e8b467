#pragma once
// A performance rendered offline by the built-in synth, sounding as playback does.
#include <cstdint>
#include <functional>
#include <string>

#include "notation/NoteEvent.h"

namespace audioexport {

inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;  // interleaved left, right
/// The release tail after the last pass ends once the synth falls silent, or after
/// this long for sounds that never die away (a drum kit's long cymbal, say).
inline constexpr int kMaxTailMs = 10000;

struct RenderSettings {
  std::string soundFontPath;  // empty: the program's default SoundFont
  int instrument = 0;      // General MIDI program of channel 1
  unsigned periodMs = 0;   // one tick of the transport clock
  int loops = 1;           // passes of the loop played
};

/// Where rendering runs on: interleaved stereo frames at kSampleRate, in order. False
/// stops the render.
using AudioSink = std::function<bool(const float* interleaved, int frames)>;

/// Which events playback ever sends, and how long its passes last.
struct PlaybackPlan {
  int reached = 0;       // events played: those up to the first tick that goes back
  int notReached = 0;    // events after it, on which playback waits for ever
  std::uint32_t passTicks = 0;  // last played tick + 2: one pass of the loop
  int passes = 0;        // passes played: loops, or one when playback gets stuck
};

/// Playback sends each event when the clock equals its tick, one pass after another;
/// after a tick that went back (past 65535) it waits for ever and never loops again.
PlaybackPlan PlanPlayback(const NoteEvent* events, int count, int loops);

/// Milliseconds of the passes played, without the release tail.
std::uint64_t PlayedLengthMs(const PlaybackPlan& plan, unsigned periodMs);

struct RenderOutcome {
  bool ok = false;
  std::string problem;   // why the SoundFont cannot be used, as the program says it
  std::uint64_t frames = 0;
  PlaybackPlan plan;
};

/// Loads the SoundFont, selects the instrument on channel 1 and plays the events as
/// the transport does: event i of pass p at (p x passTicks + tick) x periodMs. After
/// the last pass every note is released and the tail rendered until silence.
RenderOutcome RenderMelody(const NoteEvent* events, int count, const RenderSettings& settings,
                           const AudioSink& sink);

}  // namespace audioexport

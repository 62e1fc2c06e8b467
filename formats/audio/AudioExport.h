#pragma once
// A performance rendered by the built-in synth into the bytes of an audio file, for the
// converter and the program alike.
#include <cstdint>
#include <string>

#include "formats/audio/AudioFileWriter.h"
#include "formats/audio/MelodyRender.h"
#include "notation/NoteEvent.h"

namespace audioexport {

/// An audio file is built in memory before it goes out; past this length a slow tempo
/// or many loops would take more memory than a ringtone ever needs.
inline constexpr std::uint64_t kLongestAudioMs = 30ull * 60 * 1000;

/// Where an exported file peaks, in dB below full scale: as loud as other audio files,
/// with the headroom a player's resampling and Vorbis's encoding need.
inline constexpr double kPeakDbfs = -1.0;
/// A render that peaks lower than this is silence, and stays as it is.
inline constexpr float kSilentPeak = 1e-5f;

struct AudioExport {
  enum Status { kWritten, kTooLong, kSoundFontProblem, kWriteFailed };
  Status status = kWriteFailed;
  std::string bytes;          // the whole file, once written
  std::string message;        // the SoundFont's problem, or libsndfile's error
  std::uint64_t lengthMs = 0; // the passes played, without the release tail
  int notReached = 0;         // events playback never reaches, left out as it leaves them
  float renderedPeak = 0;     // the synth's own peak, before the file was brought to kPeakDbfs
};

/// Renders the events as playback sounds them (RenderMelody) into a file of `format`,
/// scaled so that it peaks at kPeakDbfs, with `titleUtf8` as its title where not empty.
/// Nothing is rendered when the passes would last longer than kLongestAudioMs.
AudioExport ExportAudio(const NoteEvent* events, int count, const RenderSettings& settings,
                        AudioFormat format, const std::string& titleUtf8 = {});

}  // namespace audioexport

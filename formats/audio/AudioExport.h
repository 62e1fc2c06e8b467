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

struct AudioExport {
  enum Status { kWritten, kTooLong, kSoundFontProblem, kWriteFailed };
  Status status = kWriteFailed;
  std::string bytes;          // the whole file, once written
  std::string message;        // the SoundFont's problem, or libsndfile's error
  std::uint64_t lengthMs = 0; // the passes played, without the release tail
  int notReached = 0;         // events playback never reaches, left out as it leaves them
};

/// Renders the events as playback sounds them (RenderMelody) into a file of `format`.
/// Nothing is rendered when the passes would last longer than kLongestAudioMs.
AudioExport ExportAudio(const NoteEvent* events, int count, const RenderSettings& settings,
                        AudioFormat format);

}  // namespace audioexport

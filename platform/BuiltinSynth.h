#pragma once
// The General MIDI software synth behind device 0.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace platform {

/// @brief A FluidSynth synth with one SoundFont. It renders only when pulled, either by
/// an audio output (SynthAudioOutput) or by hand (render), so it works and can be tested
/// on a machine without any sound device. Safe to call from several threads.
class BuiltinSynth {
 public:
  static constexpr int kSampleRate = 48000;
  /// Frames per audio period and periods per buffer asked of an output that lets the
  /// program choose (ALSA, PulseAudio, PipeWire): 5.3 ms a period, and 10.7 ms of
  /// buffer for ALSA. A JACK output follows the server's period instead.
  static constexpr int kPeriodFrames = 256;
  static constexpr int kPeriods = 2;

  /// Loads the SoundFont. When that fails, problem() says why and the synth is unusable.
  explicit BuiltinSynth(const std::string& soundFontPath);
  ~BuiltinSynth();
  BuiltinSynth(const BuiltinSynth&) = delete;
  BuiltinSynth& operator=(const BuiltinSynth&) = delete;

  bool ok() const { return m_synth != nullptr; }
  /// Why the SoundFont could not be used, for the user; empty when ok().
  const std::string& problem() const { return m_problem; }
  /// What FluidSynth logged while it refused the SoundFont, one message a line.
  const std::string& problemDetails() const { return m_problemDetails; }
  const std::string& soundFontPath() const { return m_path; }

  /// Plays one channel message given as status, data1, data2 (a status below 0x80 or a
  /// system message is ignored).
  void shortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
  /// Ends every sounding note at once (the synth plays dry, so nothing rings on) and
  /// releases the sustain pedals. The programs chosen on the channels stay.
  void silence();
  /// Renders frames of interleaved stereo samples (left, right, ...) at the synth's rate.
  void render(float* interleaved, int frames);

  /// General MIDI program (0..127) of a channel (0..15); -1 when none is selected.
  int program(int channel) const;
  int activeVoices() const;
  double sampleRate() const;

  /// Frames the output pulling the synth renders per call: the audio period, the
  /// smallest step in which a message can take effect. kPeriodFrames while no output
  /// runs. Set by the output when it starts (SynthAudioOutput).
  int periodFrames() const { return m_periodFrames.load(std::memory_order_relaxed); }
  void setPeriodFrames(int frames) {
    m_periodFrames.store(frames > 0 ? frames : kPeriodFrames, std::memory_order_relaxed);
  }

  fluid_settings_t* fluidSettings() { return m_settings; }
  fluid_synth_t* fluidSynth() { return m_synth; }

 private:
  std::string m_path;
  std::string m_problem;
  std::string m_problemDetails;
  fluid_settings_t* m_settings = nullptr;
  fluid_synth_t* m_synth = nullptr;
  int m_soundFontId = -1;
  std::atomic<int> m_periodFrames{kPeriodFrames};
};

}  // namespace platform

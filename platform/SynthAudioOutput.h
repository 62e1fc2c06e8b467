#pragma once
// The sound device the built-in synth plays through.
#include <memory>
#include <string>
#include <vector>

typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace platform {

class BuiltinSynth;

/// @brief A FluidSynth audio driver pulling the synth. Tries the drivers in the order
/// given and keeps the first that opens; an absent sound server costs milliseconds,
/// not seconds (JACK_NO_START_SERVER keeps libjack from launching one).
class SynthAudioOutput {
 public:
  /// The drivers tried by default: PipeWire and PulseAudio (both speak the pulse
  /// protocol), then JACK, then ALSA.
  static std::vector<std::string> DefaultDrivers();

  /// Null when no driver opens; problem then lists what each one said. The synth's
  /// sample clock takes the output's rate: a JACK server's, the one ALSA granted, the
  /// one asked of PulseAudio (which converts whatever the device runs at).
  static std::unique_ptr<SynthAudioOutput> Start(BuiltinSynth& synth,
                                                 const std::vector<std::string>& drivers,
                                                 const std::string& clientName,
                                                 std::string& problem);
  /// Leaves the driver alone when it lost its server (see lost()). The synth's period
  /// goes back to BuiltinSynth::kPeriodFrames and its clock to the rate it renders at.
  ~SynthAudioOutput();
  SynthAudioOutput(const SynthAudioOutput&) = delete;
  SynthAudioOutput& operator=(const SynthAudioOutput&) = delete;

  const std::string& driverName() const { return m_driverName; }
  /// Frames rendered per audio period: the JACK server's period (read now: it can be
  /// changed while the server runs), else the period asked of the driver.
  int periodFrames() const;
  /// True when the driver played through a JACK server that is gone since: it plays
  /// nothing any more, and a new output has to be started.
  bool lost() const;

 private:
  SynthAudioOutput(BuiltinSynth& synth, fluid_audio_driver_t* driver, std::string name,
                   unsigned jackGeneration)
      : m_synth(synth), m_driver(driver), m_driverName(std::move(name)),
        m_jackGeneration(jackGeneration) {}
  BuiltinSynth& m_synth;
  fluid_audio_driver_t* m_driver;
  std::string m_driverName;
  unsigned m_jackGeneration;  // the JACK server it plays through; 0 for other drivers
};

}  // namespace platform

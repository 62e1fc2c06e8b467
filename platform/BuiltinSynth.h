#pragma once
// The General MIDI software synth behind device 0.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/TickSampleClock.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace platform {

/// @brief A FluidSynth synth with one SoundFont. It renders only when pulled, either by
/// an audio output (SynthAudioOutput) or by hand (render), so it works and can be tested
/// on a machine without any sound device. Safe to call from several threads.
///
/// Messages sent for a transport tick are not played at once but scheduled on the
/// synth's own sample clock (the frames rendered so far): at the tick's due time plus
/// one audio period, so that the spacing of the ticks is heard as the timer kept it,
/// whatever the lateness of the thread that handled them (TickSampleClock).
class BuiltinSynth {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kSampleRate = 48000;
  /// Frames per audio period and periods per buffer, unless an output sets others: about
  /// 10.7 ms of latency.
  static constexpr int kPeriodFrames = 256;
  static constexpr int kPeriods = 2;
  /// Messages scheduled at most at one time; beyond it they play at once.
  static constexpr std::size_t kScheduleCapacity = 256;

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
  /// The same message sent for a transport tick: it sounds at the tick's due time plus
  /// the delay (periodFrames), or at once when that place is already rendered.
  void scheduleShortMessage(const TickTime& tick, std::uint8_t status, std::uint8_t data1,
                            std::uint8_t data2);
  /// Ends every sounding note at once (the synth plays dry, so nothing rings on),
  /// releases the sustain pedals and cancels every scheduled message. The programs
  /// chosen on the channels stay.
  void silence();
  /// Renders frames of interleaved stereo samples (left, right, ...) at the synth's rate.
  void render(float* interleaved, int frames);
  /// Renders frames into separate left and right buffers (an audio driver's callback).
  void render(float* left, float* right, int frames);

  /// The sample clock: frames rendered since the synth was made.
  std::uint64_t framesRendered() const;
  /// Frames of the audio output's period, which is also the delay of scheduled
  /// messages: the output sets it (audio.period-size) before it starts.
  int periodFrames() const;
  /// Where the steady clock is read for the lateness of a tick; tests and benchmarks
  /// run the synth on a clock of their own.
  void setClock(std::function<Clock::time_point()> now);

  /// General MIDI program (0..127) of a channel (0..15); -1 when none is selected.
  int program(int channel) const;
  int activeVoices() const;
  double sampleRate() const;

  fluid_settings_t* fluidSettings() { return m_settings; }
  fluid_synth_t* fluidSynth() { return m_synth; }

 private:
  std::string m_path;
  std::string m_problem;
  std::string m_problemDetails;
  fluid_settings_t* m_settings = nullptr;
  fluid_synth_t* m_synth = nullptr;
  int m_soundFontId = -1;

  struct Scheduled {
    std::uint64_t frame;
    std::uint8_t status, data1, data2;
  };
  /// Renders `frames` through write(offset, count), applying each scheduled message at
  /// its frame: the render is cut into pieces at those frames.
  template <typename Write>
  void renderScheduled(int frames, Write write);

  // The schedule and the sample clock, shared by the threads that send and the audio
  // thread that renders.
  mutable std::mutex m_scheduleMutex;
  std::vector<Scheduled> m_scheduled;  // by frame; equal frames in the order sent
  TickSampleClock m_tickClock;
  std::uint64_t m_rendered = 0;
  std::function<Clock::time_point()> m_now = [] { return Clock::now(); };
};

}  // namespace platform

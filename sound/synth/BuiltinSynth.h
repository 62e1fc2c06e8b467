#pragma once
// The General MIDI software synth behind device 0.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound/synth/TickSampleClock.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace platform {

/// @brief A FluidSynth synth with one SoundFont. It renders only when pulled, either by
/// an audio output (SynthAudioOutput) or by hand (render), so it works and can be tested
/// on a machine without any sound device. Safe to call from several threads.
///
/// Messages sent for a transport tick are not played at once but scheduled on the
/// synth's own sample clock (the frames rendered so far): at the tick's due time plus
/// the lookahead (one audio period and the lateness a loaded desktop's UI thread
/// handles ticks with), so that the spacing of the ticks is heard as the timer kept it,
/// whatever the lateness of the thread that handled them. The output's sample clock is
/// followed against the steady clock, so that a long run keeps its place on a sound
/// card whose clock drifts (TickSampleClock).
///
/// The schedule plays tick messages in the order they were sent: a message is never
/// placed before one sent earlier that is still waiting. A tick handled too late for
/// its own place plays right after what waits, so a note's end never overtakes its
/// start and no note is left sounding.
class BuiltinSynth {
 public:
  using Clock = std::chrono::steady_clock;

  /// The rate the synth is made with. A JACK output retunes it to the server's rate.
  static constexpr int kSampleRate = 48000;
  /// Frames per audio period and periods per buffer asked of an output that lets the
  /// program choose (ALSA, PulseAudio, PipeWire): 5.3 ms a period, and 10.7 ms of
  /// buffer for ALSA. A JACK output follows the server's period instead.
  static constexpr int kPeriodFrames = 256;
  static constexpr int kPeriods = 2;
  /// How late the UI thread may handle a tick for its messages still to sound at their
  /// place: beyond the output's period, what the lookahead takes in. It brings the
  /// lookahead at the usual period to about 60 ms, the most a start may wait for its
  /// first sound; the UI thread of a desktop whose two cores are kept busy handles 99
  /// ticks in 100 within it, and an idle one 999 in 1000 (bench/tick_clock).
  static constexpr std::chrono::milliseconds kUiLateness{54};
  /// Messages scheduled at most at one time; beyond it the earliest plays at once to
  /// make room, so that the order holds.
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
  /// the run's lookahead (the tick's, else lookahead()); when that place is already
  /// rendered (the tick came later than the lookahead takes in), right after what is
  /// scheduled (at once when nothing is). A note-on of a missed tick
  /// (TickTime::missed) is dropped.
  void scheduleShortMessage(const TickTime& tick, std::uint8_t status, std::uint8_t data1,
                            std::uint8_t data2);
  /// Ends every sounding note at once (the synth plays dry, so nothing rings on),
  /// releases the sustain pedals and cancels every scheduled message. The programs
  /// chosen on the channels stay.
  void silence();
  /// Renders frames of interleaved stereo samples (left, right, ...) at the synth's rate.
  void render(float* interleaved, int frames);
  /// Renders one audio period into separate left and right buffers: the pull of the
  /// output that plays the synth, on its driver's thread, which also times the sample
  /// clock against the steady clock (SampleClockLoop). The frames it asks for are the
  /// output's period from then on (a JACK server's can change while it runs); a period
  /// longer than a run's lookahead takes in anchors the run afresh, with a lookahead
  /// long enough for it.
  void renderPeriod(float* left, float* right, int frames);

  /// How long after its due time a tick's messages sound, for a run of the clock that
  /// starts now: the output's period plus kUiLateness. The view takes it at the start
  /// of each run and sends it with every tick of the run (TickTime::lookahead), so that
  /// the run keeps it whatever the output does meanwhile, and capture knows it.
  std::chrono::nanoseconds lookahead() const;

  /// The sample clock: frames rendered since the synth was made.
  std::uint64_t framesRendered() const;
  /// Where the steady clock is read for the lateness of a tick; tests and benchmarks
  /// run the synth on a clock of their own.
  void setClock(std::function<Clock::time_point()> now);

  /// General MIDI program (0..127) of a channel (0..15); -1 when none is selected.
  int program(int channel) const;
  int activeVoices() const;
  /// Frames per second of the sample clock: the rate of the output that plays the synth
  /// (setOutputRate), else the rate the synth renders at (renderRate).
  double sampleRate() const;
  /// The rate the synth renders at: kSampleRate, or the rate a JACK output retuned it to.
  double renderRate() const;
  /// The rate the output playing the synth runs at, as the output found it; 0 when no
  /// output runs. Set by the output (SynthAudioOutput).
  /// A new rate, or none, is another output: the sample clock is followed afresh.
  void setOutputRate(double rate);

  /// Frames the output pulling the synth renders per call: the audio period, the
  /// smallest step in which a message can take effect, and the delay of scheduled
  /// messages. kPeriodFrames while no output runs. Set by the output when it starts
  /// (SynthAudioOutput), then followed by every pull (renderPeriod).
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

  struct Scheduled {
    std::uint64_t frame;
    std::uint8_t status, data1, data2;
  };
  /// Renders `frames` through write(offset, count), applying each scheduled message at
  /// its frame: the render is cut into pieces at those frames.
  template <typename Write>
  void renderScheduled(int frames, Write write);
  /// Puts a message at the end of the schedule, at `frame` or, when a message sent
  /// before it waits for a later frame, at that one: the schedule stays in the order of
  /// sending. When it is full, its earliest message plays now. Called with the
  /// schedule's lock held.
  void enqueue(std::uint64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

  // The schedule and the sample clock, shared by the threads that send and the audio
  // thread that renders.
  mutable std::mutex m_scheduleMutex;
  std::vector<Scheduled> m_scheduled;  // in the order sent, and so by frame
  TickSampleClock m_tickClock;
  std::uint64_t m_rendered = 0;
  std::function<Clock::time_point()> m_now = [] { return Clock::now(); };
  std::atomic<int> m_periodFrames{kPeriodFrames};
  std::atomic<double> m_outputRate{0};
};

}  // namespace platform

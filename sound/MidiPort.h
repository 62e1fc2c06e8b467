#pragma once
// The program's one MIDI output port: open, send, reset and close with the messages a
// user sees when the device refuses.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/MidiOutApi.h"

/// The port's part of the transport record.
struct MidiPortState {
  int midiDeviceId = platform::MIDI_MAPPER;  // device to open; -1 the MIDI mapper
  platform::HMIDIOUT midiOut = 0;            // handle of the open port
  int midiOpen = 0;                          // 1 while the port is open
  // Name of the device midiDeviceId stands for, once known (it was opened, or chosen in
  // the sound source dialog); empty for the MIDI mapper or before. Other programs add
  // and remove ports, which moves a device in the list: the name finds it again.
  std::string midiDeviceName;
};

/// Packs a short message: status | data1 << 8 | data2 << 16.
constexpr std::uint32_t PackShortMessage(std::uint8_t status, std::uint8_t data1,
                                         std::uint8_t data2) {
  return std::uint32_t(status) | std::uint32_t(data1) << 8 | std::uint32_t(data2) << 16;
}

/// What the program sounds through, for the user to see: the audio output of the
/// built-in synth, or why there is none.
struct SoundOutput {
  std::string output;   // the audio output's name ("JACK", "PulseAudio"); empty: none
  std::string reason;   // why there is none, in as many lines as it takes
  platform::AudioOutputTiming timing;  // the output's rate and period, when known
};

/// The name a user knows an audio driver by: "jack" is JACK, "pulseaudio" PulseAudio.
std::string AudioDriverDisplayName(const std::string& driver);

/// The output on one line: its name with its rate and period ("JACK 44100 Hz, 256
/// フレーム/周期 (5.8 ms)"), or "なし" and the reason, its lines run together.
std::string SoundOutputLine(const SoundOutput& output);

/// @brief OpenMidiOut, SendShortMessage and CloseMidiOut over the platform's MIDI
/// functions; every failure is shown in a message box and the program goes on.
class MidiPort {
 public:
  MidiPort(platform::MidiOutApi& api, MidiPortState& state) : m_api(api), m_state(state) {}

  /// 0 when the port is open, -1 when it is not. A device known by name is opened
  /// wherever it is listed now. One that is no longer listed is never replaced by the
  /// device now at its index: the MIDI mapper sounds instead, which one box tells the
  /// first time, and the device stays chosen, to be found again by a later open.
  int OpenMidiOut();
  /// The platform's result code (0 = success).
  platform::MMRESULT SendShortMessage(std::uint8_t status, std::uint8_t data1,
                                      std::uint8_t data2);
  void CloseMidiOut();
  /// Close then open: every sounding note ends.
  void Reset() {
    CloseMidiOut();
    OpenMidiOut();
  }

  /// Moves midiDeviceId to where the device known by name is listed now, so that the
  /// id kept (and stored at exit) still names it. False when that device is gone; the
  /// id then stays as it was.
  bool LocateDevice();

  /// The user chose device `deviceId` (MIDI_MAPPER or a list index), listed under
  /// `name`; the next open opens it. A device that goes missing after this choice is
  /// told about again.
  void ChooseDevice(int deviceId, std::string name);

  platform::MidiOutApi& api() { return m_api; }

  /// How long after its due time what a tick of a run starting now sends is heard:
  /// zero unless the open device keeps its own clock.
  std::chrono::nanoseconds TickLookahead() const {
    return m_state.midiOpen ? m_api.tickLookahead(m_state.midiOut) : std::chrono::nanoseconds(0);
  }

  /// What sounds now: the audio output the built-in synth plays through; else the MIDI
  /// output the port sends to, or why the port did not open (the backends' words).
  SoundOutput DescribeSoundOutput();

  /// @brief While it lives, what the port sends belongs to the transport tick `tick`:
  /// a device that keeps its own clock plays it at the tick's due time plus a fixed
  /// delay instead of at once. Put around the handling of one tick message.
  class TickScope {
   public:
    TickScope(MidiPort& port, const platform::TickTime& tick)
        : m_port(port), m_previous(port.m_tick) {
      port.m_tick = tick;
    }
    ~TickScope() { m_port.m_tick = m_previous; }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

   private:
    MidiPort& m_port;
    std::optional<platform::TickTime> m_previous;
  };

 private:
  /// LocateDevice in a list of `count` devices just read.
  bool LocateDevice(unsigned count);
  /// The name the platform gives device `id`; empty when it has none.
  std::string DeviceName(int id);
  /// The box for a failed open, with m_openProblem as its details.
  void ShowOpenError(platform::MMRESULT code);
  /// Opens the MIDI mapper in place of the device known by name, which is not among the
  /// `count` devices listed now.
  int OpenInsteadOfMissing(unsigned count);
  /// Why the device known by name cannot be opened: it is not among the `count` now.
  std::string VanishedDeviceProblem(unsigned count);
  /// The details of the box for a send that failed with `result`.
  std::string SendFailureDetails(platform::MMRESULT result) const;

  platform::MidiOutApi& m_api;
  MidiPortState& m_state;
  // A send failed since the port was last opened and its box was shown. Further
  // failures are not shown: with no device, every tick of the metronome or of playback
  // would bring up a new box as soon as the last one was dismissed.
  bool m_sendFailureShown = false;
  // Why the last open failed, in the backends' words; empty after an open that worked.
  std::string m_openProblem;
  // The device the port is open on: midiDeviceId, or the MIDI mapper in place of a
  // device that is missing.
  int m_openDevice = platform::MIDI_MAPPER;
  // The box telling that the chosen device is missing was shown since the user last
  // chose one: every reset (each stop, each Clear) would otherwise bring it up again.
  bool m_missingDeviceShown = false;
  // The tick being handled while a TickScope lives.
  std::optional<platform::TickTime> m_tick;
};

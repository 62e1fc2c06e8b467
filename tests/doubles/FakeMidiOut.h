#pragma once
// A MIDI output that records every packed message and can act as "no device",
// "open fails", "invalid handle" or "busy".
#include <optional>
#include <string>
#include <vector>

#include "platform/MidiOutApi.h"

class FakeMidiOut : public platform::MidiOutApi {
 public:
  enum class Mode { Normal, NoDevice, OpenFails, InvalidHandle, Busy };

  Mode mode = Mode::Normal;
  std::vector<std::string> deviceNames{"Fake Synth"};
  platform::MMRESULT openError = platform::MMSYSERR_ALLOCATED;
  std::string problemDetails;  // what lastProblemDetails tells
  std::string audioOutput;     // the audio driver a synth of its own would play through
  platform::AudioOutputTiming audioTiming;  // the rate and period of that audio output
  std::chrono::nanoseconds lookahead{0};    // what tickLookahead tells for the open port

  // What happened, in order.
  std::vector<std::uint32_t> sent;     // every message accepted by midiOutShortMsg
  // Beside each message sent: the tick it was sent for, none when sent outside a tick.
  std::vector<std::optional<platform::TickTime>> sentFor;
  std::vector<int> opens;              // device ids opened
  int resets = 0;
  int closes = 0;
  bool isOpen = false;

  unsigned midiOutGetNumDevs() override {
    return mode == Mode::NoDevice ? 0u : unsigned(deviceNames.size());
  }
  platform::MMRESULT midiOutGetDevCaps(unsigned id, platform::MIDIOUTCAPS& caps) override {
    if (id >= deviceNames.size()) return platform::MMSYSERR_BADDEVICEID;
    caps.szPname = deviceNames[id];
    return platform::MMSYSERR_NOERROR;
  }
  platform::MMRESULT midiOutOpen(platform::HMIDIOUT* handle, int deviceId) override {
    if (mode == Mode::NoDevice) return platform::MMSYSERR_NODRIVER;
    if (mode == Mode::OpenFails) return openError;
    opens.push_back(deviceId);
    isOpen = true;
    *handle = ++m_nextHandle;
    return platform::MMSYSERR_NOERROR;
  }
  platform::MMRESULT midiOutShortMsg(platform::HMIDIOUT handle, std::uint32_t msg) override {
    if (mode == Mode::Busy) return platform::MIDIERR_NOTREADY;
    if (mode == Mode::InvalidHandle || !isOpen || handle != m_nextHandle)
      return platform::MMSYSERR_INVALHANDLE;
    sent.push_back(msg);
    sentFor.emplace_back();
    return platform::MMSYSERR_NOERROR;
  }
  platform::MMRESULT midiOutShortMsgForTick(platform::HMIDIOUT handle, std::uint32_t msg,
                                            const platform::TickTime& tick) override {
    const platform::MMRESULT result = midiOutShortMsg(handle, msg);
    if (result == platform::MMSYSERR_NOERROR) sentFor.back() = tick;
    return result;
  }
  std::chrono::nanoseconds tickLookahead(platform::HMIDIOUT handle) const override {
    return isOpen && handle == m_nextHandle ? lookahead : std::chrono::nanoseconds(0);
  }
  platform::MMRESULT midiOutReset(platform::HMIDIOUT handle) override {
    if (!isOpen || handle != m_nextHandle) return platform::MMSYSERR_INVALHANDLE;
    ++resets;
    return platform::MMSYSERR_NOERROR;
  }
  platform::MMRESULT midiOutClose(platform::HMIDIOUT handle) override {
    if (!isOpen || handle != m_nextHandle) return platform::MMSYSERR_INVALHANDLE;
    ++closes;
    isOpen = false;
    return platform::MMSYSERR_NOERROR;
  }
  std::string midiOutGetErrorText(platform::MMRESULT code) override {
    return "fake error " + std::to_string(code);
  }
  std::string lastProblemDetails() const override { return problemDetails; }
  std::string audioOutputName() const override { return audioOutput; }
  platform::AudioOutputTiming audioOutputTiming() const override { return audioTiming; }

  /// The messages sent, as (status, data1, data2) triples for readable assertions.
  struct Msg {
    int status, data1, data2;
    bool operator==(const Msg&) const = default;
  };
  std::vector<Msg> messages() const {
    std::vector<Msg> out;
    for (auto m : sent) out.push_back({int(m & 0xFF), int(m >> 8 & 0xFF), int(m >> 16 & 0xFF)});
    return out;
  }

 private:
  platform::HMIDIOUT m_nextHandle = 0;
};

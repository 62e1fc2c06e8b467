#pragma once
// The program's one MIDI output port: open, send, reset and close with the messages a
// user sees when the device refuses.
#include <cstdint>

#include "MidiOutApi.h"

/// The port's part of the transport record.
struct MidiPortState {
  int midiDeviceId = platform::MIDI_MAPPER;  // device to open; -1 the MIDI mapper
  platform::HMIDIOUT midiOut = 0;            // handle of the open port
  int midiOpen = 0;                          // 1 while the port is open
};

/// Packs a short message: status | data1 << 8 | data2 << 16.
constexpr std::uint32_t PackShortMessage(std::uint8_t status, std::uint8_t data1,
                                         std::uint8_t data2) {
  return std::uint32_t(status) | std::uint32_t(data1) << 8 | std::uint32_t(data2) << 16;
}

/// @brief OpenMidiOut, SendShortMessage and CloseMidiOut over the platform's MIDI
/// functions; every failure is shown in a message box and the program goes on.
class MidiPort {
 public:
  MidiPort(platform::MidiOutApi& api, MidiPortState& state) : m_api(api), m_state(state) {}

  /// 0 when the port is open, -1 when it is not.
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

  platform::MidiOutApi& api() { return m_api; }

 private:
  platform::MidiOutApi& m_api;
  MidiPortState& m_state;
};

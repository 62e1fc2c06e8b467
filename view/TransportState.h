#pragma once
// The process-wide transport record: clock, playback position, flags, tempo, the MIDI
// port, the timer library and the two remembered folders. Read and written on the UI
// thread only; the timer thread only posts tick messages.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "sound/MidiPort.h"
#include "platform/MmTimer.h"
#include "platform/Modules.h"
#include "view/PanelLayout.h"

/// Folder buffers hold at most 255 bytes of text, as their 256-byte buffers do.
inline constexpr std::size_t kFolderBufferSize = 256;

struct TransportState : MidiPortState {
  int tempo = 120;        // quarter notes per minute
  int periodMs = 125;     // current timer period
  int instrument = 0;     // General MIDI program 0..127
  std::string dllFolder;  // folder that holds KANORA.DLL
  std::string dataFolder; // folder of the last opened melody file
  platform::HMODULE timerLibrary = nullptr;
  platform::LPTIMECALLBACK timerCallback = nullptr;
  unsigned timerId = 0;   // running timer; 0 = none
  std::uint32_t tick = 0;
  int playIndex = 0;
  int eventCount = 0;
  int playing = 0;
  int metronome = 0;
  int recording = 0;
  // Tick of the first captured press of the current recording; none before it. Tick 0
  // is a tick like any other: a press before the first tick message starts there.
  std::optional<std::uint32_t> recordStart;
  // How long after its due time what a tick of the running clock sends is heard: the
  // port's lookahead, taken when the clock starts and kept until it stops.
  std::chrono::nanoseconds lookahead{0};
  // Due time of the last tick handled since the clock started.
  std::optional<std::chrono::steady_clock::time_point> lastTickDue;
  std::uint8_t sharpHeld = 0;
  ViewRect rcRecordButton = layout::kRecordButton;
  ViewRect rcStopButton = layout::kStopButton;
  ViewRect rcPlayButton = layout::kPlayButton;
  ViewRect rcMetronomeButton = layout::kMetronomeButton;
};

/// The one transport record of the process.
extern TransportState g_transport;

/// Puts the record back to its initial values (start of the process; tests).
void ResetTransportState();

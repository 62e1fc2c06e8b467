#pragma once
// FluidSynth, libjack and alsa-lib write their complaints to stderr. The program has no
// log and a user never sees stderr, so the MIDI layer routes those messages here and
// hands them on as the details of a failure.
#include <cstdint>
#include <string>
#include <thread>

namespace platform {

/// Routes the sound libraries' messages into the layer's own record. Idempotent.
void InstallMidiLibraryLog();

/// Collects what the sound libraries logged on this thread while it was alive: what
/// they said about the calls this thread made. The libraries' own threads log too (the
/// JACK watch looking for a server, an audio thread), about other things.
class MidiLibraryLogCapture {
 public:
  MidiLibraryLogCapture();
  /// The messages logged since construction, one per line (at most a few kilobytes).
  std::string text() const;

 private:
  std::uint64_t m_start;
  std::thread::id m_thread;
};

}  // namespace platform

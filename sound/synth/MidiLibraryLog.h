#pragma once
// FluidSynth, libjack and alsa-lib write their complaints to stderr. The program has no
// log and a user never sees stderr, so the MIDI layer routes those messages here and
// hands them on as the details of a failure.
#include <cstdint>
#include <string>
#include <thread>

namespace platform {

/// Routes FluidSynth's messages into the layer's own record, all the synth alone needs
/// (an offline render opens no audio or MIDI device). Idempotent. Part of the synth's
/// library, with the record itself.
void InstallSynthLibraryLog();

/// Routes the messages of every sound library the real-time MIDI layer opens: FluidSynth,
/// libjack and alsa-lib. Idempotent. Part of the real-time MIDI layer's library
/// (RealtimeLibraryLog.cpp).
void InstallMidiLibraryLog();

/// Adds one message of a sound library to the record: `prefix` names the library.
/// Safe on any thread, a library's own ones included.
void AppendMidiLibraryLog(const char* prefix, const char* message);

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

// The real-time MIDI layer's libraries logged into the record the synth keeps: libjack
// (the JACK watch, RtMidi's JACK ports, the synth's JACK output) and alsa-lib (RtMidi's
// sequencer ports, the synth's ALSA output). Apart from the synth's own log, so that a
// program that only renders offline links neither.
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "sound/synth/MidiLibraryLog.h"

namespace platform {
namespace {

void jackError(const char* message) { AppendMidiLibraryLog("jack: ", message); }
void jackInfo(const char*) {}
void alsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  (void)file;
  (void)line;
  (void)function;
  (void)err;
  char buffer[256];  // the record keeps less of a line anyway
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  AppendMidiLibraryLog("alsa: ", buffer);
}

}  // namespace

void InstallMidiLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The synth's part first: it readies the thread unwinder before any library thread
    // exists, and the JACK and ALSA threads come later.
    InstallSynthLibraryLog();
    jack_set_error_function(jackError);
    jack_set_info_function(jackInfo);
    snd_lib_error_set_handler(alsaError);
  });
}

}  // namespace platform

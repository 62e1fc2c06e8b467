#pragma once
// MIDI output: open a device by number, send short messages, reset and close, each
// returning one of a fixed set of result codes. The real one (CreateSystemMidiOut) offers the
// built-in FluidSynth synth and the machine's RtMidi output ports; tests use a double.
// How results and problems are reported: ResultConventions.h.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/TickTime.h"

namespace platform {

using MMRESULT = unsigned;
using HMIDIOUT = std::uintptr_t;  // 0: no port

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
inline constexpr MMRESULT MIDIERR_NOTREADY = 67;

/// Device id of the MIDI mapper: the default output.
inline constexpr int MIDI_MAPPER = -1;
/// szPname holds at most 31 characters, as in MIDIOUTCAPSA.
inline constexpr std::size_t MAXPNAMELEN = 32;

struct MIDIOUTCAPS {
  std::string szPname;  // UTF-8, at most MAXPNAMELEN - 1 bytes
};

/// The pace of an audio output: frames per second and frames per period (the step in
/// which it pulls the sound); 0 where unknown.
struct AudioOutputTiming {
  double sampleRate = 0;
  int periodFrames = 0;
  bool operator==(const AudioOutputTiming&) const = default;
};

/// @brief The MIDI output functions of the platform.
class MidiOutApi {
 public:
  virtual ~MidiOutApi() = default;
  virtual unsigned midiOutGetNumDevs() = 0;
  virtual MMRESULT midiOutGetDevCaps(unsigned deviceId, MIDIOUTCAPS& caps) = 0;
  /// deviceId is MIDI_MAPPER or 0 .. midiOutGetNumDevs() - 1.
  virtual MMRESULT midiOutOpen(HMIDIOUT* handle, int deviceId) = 0;
  /// message packs status | data1 << 8 | data2 << 16.
  virtual MMRESULT midiOutShortMsg(HMIDIOUT handle, std::uint32_t message) = 0;
  /// The same message sent while a transport tick is handled: a device that keeps its
  /// own clock plays it at the tick's due time plus a fixed delay, so that the ticks
  /// keep their spacing whatever the lateness of their handling. The platform's
  /// function has no such thing, and a device without a clock plays it at once.
  virtual MMRESULT midiOutShortMsgForTick(HMIDIOUT handle, std::uint32_t message,
                                          const TickTime& /*tick*/) {
    return midiOutShortMsg(handle, message);
  }
  /// How long after its due time a message sent for a tick of a run starting now
  /// sounds on the device: the lookahead of a device that keeps its own clock, zero for
  /// one that plays it at once (the platform's function has no such thing).
  virtual std::chrono::nanoseconds tickLookahead(HMIDIOUT /*handle*/) const { return {}; }
  /// Ends every sounding note at once.
  virtual MMRESULT midiOutReset(HMIDIOUT handle) = 0;
  virtual MMRESULT midiOutClose(HMIDIOUT handle) = 0;
  /// A readable UTF-8 text for a result code (at most 255 bytes).
  virtual std::string midiOutGetErrorText(MMRESULT code) = 0;

  /// What the backends said about the last call that failed, beyond its result code:
  /// which audio outputs an open tried and why each failed, which port is gone, why no
  /// device is listed. Read right after the failing call, for the details of the box
  /// that reports it; empty when there is nothing to add. The platform's own functions
  /// have nothing like it, hence the default.
  virtual std::string lastProblemDetails() const { return {}; }
  /// The audio driver the built-in synth plays through ("pulseaudio", "jack", "alsa"),
  /// empty while it has none; outputs without a synth of their own have none.
  virtual std::string audioOutputName() const { return {}; }
  /// The rate and period that audio output runs at now; zeros while there is none.
  virtual AudioOutputTiming audioOutputTiming() const { return {}; }
};

class BuiltinSynth;

struct SystemMidiOptions {
  /// SoundFont of the built-in synth; empty: the default General MIDI SoundFont.
  std::string soundFontPath;
  /// FluidSynth audio drivers the built-in synth tries when it opens, first that works
  /// wins. Empty: the synth opens without any sound output and renders only when asked
  /// (BuiltinSynth::render), for headless tests and benchmarks.
  std::vector<std::string> audioDrivers{"pulseaudio", "jack", "alsa"};
  /// Client name shown in the ALSA sequencer and in JACK.
  std::string clientName = "Kanora";
};

/// @brief The machine's MIDI output, plus what a UI may show beyond result codes.
class SystemMidiOut : public MidiOutApi {
 public:
  /// Why the built-in synth is not offered (its SoundFont is missing or unreadable), as
  /// a text for the user; empty when it is offered. Fixed for the object's life.
  virtual std::string soundFontProblem() const = 0;
  /// What FluidSynth said when it refused the SoundFont; empty when it said nothing
  /// (a file that is missing never reaches it) or the synth is offered.
  virtual std::string soundFontProblemDetails() const = 0;
  /// The built-in synth, shared by every SystemMidiOut of the process using the same
  /// SoundFont; null when it is not offered. Rendering it by hand is only meaningful
  /// when it has no audio output.
  virtual BuiltinSynth* builtinSynth() = 0;
};

/// The machine's MIDI output. Device 0 is the built-in synth when its SoundFont loads,
/// then the RtMidi output ports (ALSA sequencer, then JACK). MIDI_MAPPER opens the
/// built-in synth, or the first port when the synth is not offered. Never throws; a
/// backend that cannot be reached contributes no devices.
std::unique_ptr<SystemMidiOut> CreateSystemMidiOut(const SystemMidiOptions& options = {});

/// The default SoundFont path of the built-in synth.
std::string DefaultSoundFontPath();

}  // namespace platform

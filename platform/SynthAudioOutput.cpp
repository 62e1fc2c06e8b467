#include "platform/SynthAudioOutput.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "sound/synth/BuiltinSynth.h"
#include "platform/CancellationHold.h"
#include "platform/MidiJackWatch.h"
#include "sound/synth/MidiLibraryLog.h"

namespace platform {
namespace {

// Per-driver settings, in one place so the preference order stays a plain list.
void configure(fluid_settings_t* settings, const std::string& driver,
               const std::string& clientName) {
  if (driver == "pulseaudio") {
    // Without this the pulse driver asks the server for about 100 ms of buffering.
    fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 0);
  } else if (driver == "jack") {
    // JACK users expect a new client to be heard at once, on the system playback ports.
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings, "audio.jack.id", clientName.c_str());
  }
}

// The driver's pull: the synth renders through its own schedule, so that messages sent
// for a tick sound at their frame within the period and not at its start. It runs on the
// driver's thread, which libjack cancels when the output closes, possibly mid-render.
int PullSynth(void* data, int frames, int /*nfx*/, float* /*fx*/[], int nout, float* out[]) {
  if (nout < 1) return FLUID_FAILED;
  WithCancellationHeldOff([&] {
    static_cast<BuiltinSynth*>(data)->renderPeriod(out[0], nout > 1 ? out[1] : out[0], frames);
  });
  return FLUID_OK;
}

// A driver's reason after its name: one message on the same line, several on lines of
// their own, indented under the name.
std::string indentedReason(const std::string& messages) {
  if (messages.empty()) return " 開けません";
  if (messages.find('\n') == std::string::npos) return " " + messages;
  std::string out;
  std::size_t start = 0;
  while (start <= messages.size()) {
    const std::size_t end = std::min(messages.find('\n', start), messages.size());
    out += "\n  " + messages.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

// The rate ALSA granted when it could not give the one asked for: FluidSynth only says
// so in a warning ("Requested sample rate of 48000, got 44100 instead, ..."). 0 when it
// said nothing of the kind.
double grantedAlsaRate(const std::string& log) {
  const std::string got = "got ";
  const std::size_t at = log.find("Requested sample rate of ");
  if (at == std::string::npos) return 0;
  const std::size_t number = log.find(got, at);
  if (number == std::string::npos) return 0;
  return std::strtod(log.c_str() + number + got.size(), nullptr);
}

}  // namespace

std::vector<std::string> SynthAudioOutput::DefaultDrivers() {
  return {"pulseaudio", "jack", "alsa"};
}

std::unique_ptr<SynthAudioOutput> SynthAudioOutput::Start(BuiltinSynth& synth,
                                                          const std::vector<std::string>& drivers,
                                                          const std::string& clientName,
                                                          std::string& problem) {
  problem.clear();
  if (!synth.ok()) {
    problem = synth.problem();
    return nullptr;
  }
  // libjack would otherwise try to launch a server and wait seconds for it.
  ::setenv("JACK_NO_START_SERVER", "1", 0);
  InstallMidiLibraryLog();
  fluid_settings_t* settings = synth.fluidSettings();
  for (const std::string& name : drivers) {
    MidiLibraryLogCapture log;
    if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) != FLUID_OK) {
      problem += name + ": このドライバはありません\n";
      continue;
    }
    configure(settings, name, clientName);
    // The server has to be known to the layer's JACK watch, which alone can tell later
    // whether the driver's server is still there.
    unsigned jackGeneration = 0;
    if (name == "jack" && (jackGeneration = MidiJackWatch::instance().connectNow()) == 0) {
      problem += name + ": JACK サーバが動いていません\n";
      continue;
    }
    fluid_audio_driver_t* driver = new_fluid_audio_driver2(settings, &PullSynth, &synth);
    if (driver) {
      std::unique_ptr<SynthAudioOutput> output(
          new SynthAudioOutput(synth, driver, name, jackGeneration));
      double rate = synth.renderRate();
      if (jackGeneration != 0) {
        // The JACK driver has retuned the synth to the server's rate. The setting keeps
        // the rate the synth renders at: a driver opens its device at that rate, and the
        // JACK driver retunes the synth only where the setting differs from a server's
        // rate. A server's rate cannot change while it runs.
        if (const unsigned server = MidiJackWatch::instance().sampleRate()) {
          rate = server;
          fluid_settings_setnum(settings, "synth.sample-rate", rate);
        }
      } else if (const double granted = grantedAlsaRate(log.text()); granted > 0) {
        // The device plays the frames at the rate it granted (the synth, made for
        // another, sounds out of tune, as FluidSynth warns): the ticks follow the
        // device.
        rate = granted;
      }
      synth.setOutputRate(rate);
      synth.setPeriodFrames(output->periodFrames());
      return output;
    }
    problem += name + ":" + indentedReason(log.text()) + "\n";
  }
  if (drivers.empty()) problem = "音声出力が指定されていません\n";
  if (!problem.empty() && problem.back() == '\n') problem.pop_back();
  return nullptr;
}

int SynthAudioOutput::periodFrames() const {
  // FluidSynth's JACK driver renders each process cycle straight into the server's
  // port buffers, whatever audio.period-size says.
  if (m_jackGeneration != 0)
    if (const unsigned frames = MidiJackWatch::instance().bufferSize()) return int(frames);
  int frames = BuiltinSynth::kPeriodFrames;
  fluid_settings_getint(m_synth.fluidSettings(), "audio.period-size", &frames);
  return frames;
}

bool SynthAudioOutput::lost() const {
  return m_jackGeneration != 0 && MidiJackWatch::instance().generation() != m_jackGeneration;
}

SynthAudioOutput::~SynthAudioOutput() {
  // Deleting a JACK driver whose server is gone crashes in libjack (jackd2 1.9); its
  // process thread is over, so the synth is not touched by it any more.
  if (lost()) {
    static std::mutex mutex;
    static auto* abandoned = new std::vector<fluid_audio_driver_t*>;
    std::lock_guard lock(mutex);
    abandoned->push_back(m_driver);  // kept on record, never deleted
  } else {
    delete_fluid_audio_driver(m_driver);
  }
  // After the driver's last pull, which sets the period.
  m_synth.setPeriodFrames(BuiltinSynth::kPeriodFrames);
  m_synth.setOutputRate(0);
}

}  // namespace platform

// MIDI port figures: the port reset (close + open) of the built-in synth, as the Clear
// pad and the stop button do it, and the time a short message takes to reach the synth.
// Runs without a sound device too: it then measures the synth path alone and says so.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sound/synth/BuiltinSynth.h"
#include "platform/MidiOutApi.h"
#include "sound/MidiPort.h"
#include "platform/Prompts.h"
#include "midi/Midi.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the message boxes a run would have shown instead of showing them.
class CountingPrompts : public Prompts {
 public:
  int boxes = 0;
  std::string last;
  int MessageBox(QWidget*, const QString& text, const QString&, unsigned) override {
    ++boxes;
    last = text.toStdString();
    return IDOK;
  }
  std::optional<QString> FileDialog(QWidget*, const FileDialogRequest&) override { return {}; }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/smaps_rollup in kB ("Rss", "Private_Dirty", ...), -1 if absent.
long MemoryKb(const std::string& field) {
  std::ifstream rollup("/proc/self/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Resident memory, and the part of it that is the process's own: a JACK client maps
// the server's shared memory, which counts as resident but belongs to the server.
std::string Memory() {
  const long privateKb = MemoryKb("Private_Clean") + MemoryKb("Private_Dirty");
  return std::to_string(MemoryKb("Rss") / 1024) + " MB resident, " +
         std::to_string(privateKb / 1024) + " MB private";
}

}  // namespace

int main() {
  CountingPrompts prompts;
  InstallPrompts(&prompts);

  std::printf("before the MIDI layer: %s\n", Memory().c_str());
  auto start = Clock::now();
  std::unique_ptr<SystemMidiOut> midi = CreateSystemMidiOut();
  const double loadMs = Since(start);
  if (!midi->builtinSynth()) {
    std::printf("built-in synth not offered: %s\n", midi->soundFontProblem().c_str());
    return 1;
  }
  std::printf("SoundFont %s loaded in %.1f ms; now %s\n",
              midi->builtinSynth()->soundFontPath().c_str(), loadMs, Memory().c_str());

  // The first open starts the audio output (or finds there is none).
  MidiPortState state;
  state.midiDeviceId = 0;
  start = Clock::now();
  HMIDIOUT probe = 0;
  const MMRESULT opened = midi->midiOutOpen(&probe, 0);
  const double firstOpenMs = Since(start);
  bool headless = false;
  if (opened == MMSYSERR_NOERROR) {
    std::printf("audio output: %s (first open %.1f ms); now %s\n",
                midi->audioOutputName().c_str(), firstOpenMs, Memory().c_str());
    midi->midiOutClose(probe);
  } else {
    std::printf("no audio output works here (tried in %.1f ms):\n%s\n", firstOpenMs,
                midi->lastProblemDetails().c_str());
    std::printf("measuring the synth path without audio output\n");
    SystemMidiOptions options;
    options.audioDrivers = {};
    midi = CreateSystemMidiOut(options);  // same synth: the SoundFont is not loaded again
    headless = true;
  }
  BuiltinSynth& synth = *midi->builtinSynth();
  MidiPort port(*midi, state);
  if (port.OpenMidiOut() != 0) {
    std::printf("the built-in synth does not open: %s\n", prompts.last.c_str());
    return 1;
  }

  // Port reset as the program does it, a note sounding each time.
  constexpr int kResets = 300;
  std::vector<double> resetMs;
  for (int i = 0; i < kResets; ++i) {
    port.SendShortMessage(midi::kNoteOn, std::uint8_t(60 + i % 12), 100);
    start = Clock::now();
    port.Reset();
    resetMs.push_back(Since(start));
  }
  std::printf("port reset (close + open), %d runs: median %.3f ms, p99 %.3f ms, max %.3f ms "
              "(budget 20 ms)\n",
              kResets, Percentile(resetMs, 0.5), Percentile(resetMs, 0.99),
              *std::max_element(resetMs.begin(), resetMs.end()));

  // Short messages: pad presses and releases, with the synth rendering in between as the
  // audio thread would.
  constexpr int kMessages = 20000;
  std::vector<double> sendUs;
  std::vector<float> period(std::size_t(BuiltinSynth::kPeriodFrames) * 2);
  for (int i = 0; i < kMessages; ++i) {
    const std::uint8_t note = std::uint8_t(60 + i / 2 % 12);
    const std::uint8_t velocity = i % 2 ? 0 : 100;
    start = Clock::now();
    port.SendShortMessage(midi::kNoteOn, note, velocity);
    sendUs.push_back(Since(start) * 1000);
    if (headless && i % 8 == 7) synth.render(period.data(), BuiltinSynth::kPeriodFrames);
  }
  std::printf("midiOutShortMsg to the synth, %d messages: median %.2f us, p99 %.2f us "
              "(budget: key to synth under 1 ms)\n",
              kMessages, Percentile(sendUs, 0.5), Percentile(sendUs, 0.99));

  port.CloseMidiOut();
  if (prompts.boxes) std::printf("message boxes during the run: %d (last: %s)\n", prompts.boxes,
                                 prompts.last.c_str());
  InstallPrompts(nullptr);
  return 0;
}

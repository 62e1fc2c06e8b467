// How small the built-in synth's own audio buffer can be: a thread paced like an ALSA
// output (wakes at each period's deadline, renders one period of the real synth with
// notes sounding) runs for a while at each candidate period size, and counts the
// periods whose render ended later than the buffer allows (an underrun: with P periods
// in the buffer, a period may finish up to P - 1 periods after its deadline).
//
// Run it as it is and with other processes keeping the cores busy (`yes > /dev/null &`
// twice). FluidSynth's audio threads ask for real-time scheduling (audio.realtime-prio);
// both the granted and the refused case are measured.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sound/synth/BuiltinSynth.h"
#include "platform/MidiOutApi.h"
#include "midi/Midi.h"

namespace {

constexpr std::int64_t kNsPerSec = 1'000'000'000;

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

struct Run {
  platform::BuiltinSynth* synth = nullptr;
  int periodFrames = 0;
  int periods = 0;
  double seconds = 0;
  bool realtime = false;
  // Results.
  bool realtimeGranted = false;
  int underruns = 0;
  std::vector<double> wakeLateUs;
  std::vector<double> renderUs;
};

void* Pace(void* arg) {
  Run& run = *static_cast<Run*>(arg);
  if (run.realtime) {
    sched_param param{};
    param.sched_priority = 60;  // FluidSynth's audio.realtime-prio default
    run.realtimeGranted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
  }
  const double rate = run.synth->sampleRate();
  const std::int64_t periodNs = std::int64_t(double(run.periodFrames) * kNsPerSec / rate);
  const std::int64_t slackNs = periodNs * (run.periods - 1);
  const int count = int(run.seconds * rate / run.periodFrames);
  std::vector<float> buffer(std::size_t(run.periodFrames) * 2);
  const int chord[] = {48, 52, 55, 60, 64, 67, 72, 76};
  std::int64_t due = NowNs() + periodNs;
  for (int i = 0; i < count; ++i) {
    // Eight piano notes struck every half second keep the synth busy as a chord would.
    if (i % int(rate / 2 / run.periodFrames) == 0)
      for (int note : chord) run.synth->shortMessage(midi::kNoteOn, std::uint8_t(note), 100);
    const timespec at{time_t(due / kNsPerSec), long(due % kNsPerSec)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    const std::int64_t woke = NowNs();
    run.synth->render(buffer.data(), run.periodFrames);
    const std::int64_t done = NowNs();
    run.wakeLateUs.push_back(double(woke - due) / 1000.0);
    run.renderUs.push_back(double(done - woke) / 1000.0);
    if (done - due > slackNs) ++run.underruns;
    due += periodNs;
  }
  run.synth->silence();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  platform::BuiltinSynth synth(platform::DefaultSoundFontPath());
  if (!synth.ok()) {
    std::printf("synth_period: %s\n", synth.problem().c_str());
    return 1;
  }
  for (bool realtime : {true, false}) {
    const std::pair<int, int> sizes[] = {{64, 2}, {128, 2}, {256, 2}, {256, 3}, {256, 4}};
    for (const auto& [frames, periods] : sizes) {
      Run run;
      run.synth = &synth;
      run.periodFrames = frames;
      run.periods = periods;
      run.seconds = seconds;
      run.realtime = realtime;
      pthread_t thread;
      if (pthread_create(&thread, nullptr, &Pace, &run) != 0) return 1;
      pthread_join(thread, nullptr);
      const double periodMs = frames * 1000.0 / synth.sampleRate();
      std::printf(
          "synth_period frames=%d periods=%d period_ms=%.2f sched=%s periods_run=%zu "
          "underruns=%d wake_late_p99_us=%.0f wake_late_max_us=%.0f render_p99_us=%.0f "
          "render_max_us=%.0f\n",
          frames, run.periods, periodMs,
          !realtime ? "normal" : run.realtimeGranted ? "fifo" : "normal(fifo refused)",
          run.renderUs.size(), run.underruns, Percentile(run.wakeLateUs, 0.99),
          *std::max_element(run.wakeLateUs.begin(), run.wakeLateUs.end()),
          Percentile(run.renderUs, 0.99),
          *std::max_element(run.renderUs.begin(), run.renderUs.end()));
      std::fflush(stdout);
    }
  }
  return 0;
}

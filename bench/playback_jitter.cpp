// Spread of the loop period of a looping playback on the built-in synth: each message
// played at once (at the next audio period after the UI thread handled its tick)
// against scheduled (played at the tick's due time plus the run's lookahead on the
// synth's sample clock), in the same run.
//
// path=offline: the synth pulled a period at a time on a virtual clock, as an audio
// output of 256 frames at the row's rate pulls it, with the UI thread's handling of each
// tick late by a random 0-8 ms; load=busy adds the tail of a busy desktop: one tick in
// fifty late by 8 ms up to BuiltinSynth::kUiLateness (the lateness the lookahead takes
// in; bench/tick_clock measures how many ticks come later).
// path=jack: a private real-time JACK server with its dummy backend (the row's rate, 256
// frames), the synth playing into it through its real audio output, the ticks from the
// real timer and KANORA.DLL's timeProc handled on this program's main thread with the
// same random lateness, and the audio captured by a JACK client of this program;
// load=busy runs two processes that spin meanwhile (the JACK server and the timer run
// real-time when the system grants it, as a desktop's do).
// path=offline-whole-blocks: the same with 60 ms ticks (tempo 125), whose 540 ms loop is
// 405 blocks of the synth at 48 kHz: every pass is expected to last the same to the frame.
// path=offline-period-change and path=jack-period-change: the same at 48 kHz, the period
// going from 256 to 4096 frames half way through (as jack_bufsize does to a running
// server); the spread is that of the loop periods from one pass after the change. A note that is not heard leaves its pass out.
//
// Every onset of the loop's first note is found in the audio to the frame; the loop
// period is the distance between successive ones. One line per case:
//   playback_jitter mode=immediate|scheduled path=... load=idle|busy rate=R passes=N spread_ms=X
// load=idle says this run added no load of its own, which says nothing of what other
// programs on a shared machine did meanwhile. Arguments: jack=0 leaves the JACK rows out,
// offline=0 the offline ones.
#include <jack/jack.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BusyLoad.h"
#include "bench/DummyJackd.h"
#include "sound/synth/BuiltinSynth.h"
#include "platform/MidiOutApi.h"
#include "platform/MmTimer.h"
#include "platform/Modules.h"
#include "platform/WindowMessage.h"
#include "midi/Midi.h"


namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPeriodFrames = platform::BuiltinSynth::kPeriodFrames;
constexpr int kChangedPeriodFrames = 4096;
// Tempo 120 at two ticks per sixteenth; tempo 125 (60 ms) for the rows whose loop is a
// whole number of the synth's blocks.
int kTickMs = 62;
constexpr int kPasses = 30;
constexpr double kMaxLatenessMs = 8;
// A woodblock: a sharp attack that dies away within a tick.
constexpr std::uint8_t kProgram = 115;

// The recording: a note at the start of a bar's loop, and one half way, the loop lasting
// the last tick + 2 = 9 ticks.
struct Event {
  std::uint8_t status, note, velocity;
  std::uint32_t tick;
};
const std::vector<Event> kRecording = {
    {midi::kNoteOn, 72, 110, 0}, {midi::kNoteOn, 72, 0, 1},
    {midi::kNoteOn, 79, 110, 6}, {midi::kNoteOn, 79, 0, 7}};
constexpr std::uint32_t kPassTicks = 9;

// What the tick handler sends on tick message n (the playback of one event per tick).
const Event* EventOfTick(int n) {
  const std::uint32_t tick = std::uint32_t(n) % kPassTicks;
  for (const Event& e : kRecording)
    if (e.tick == tick) return &e;
  return nullptr;
}

// The onsets of the loop's first note: frames where the audio rises above the level
// after a silence of at least 20 ms, every other one (the second note is the other).
std::vector<long> Onsets(const std::vector<float>& mono, int rate) {
  constexpr float kLevel = 1e-3f;
  const long kGap = rate / 50;
  std::vector<long> all;
  long quiet = kGap;
  for (std::size_t i = 0; i < mono.size(); ++i) {
    if (std::abs(mono[i]) > kLevel) {
      if (quiet >= kGap) all.push_back(long(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  std::vector<long> first;
  for (std::size_t i = 0; i < all.size(); i += 2) first.push_back(all[i]);
  if (std::getenv("PLAYBACK_JITTER_ONSETS"))
    for (long a : all) std::fprintf(stderr, "%ld ", a);
  return first;
}

// The frames of one pass of the loop: the periods counted after a change of the audio
// period start one pass after it, so that none spans the change.
long PassFrames(int rate) { return long(kPassTicks) * kTickMs * rate / 1000; }

// One row. `from`: the first onset whose loop periods count (those before it are left
// out, with the period that spans it).
void Report(const char* mode, const char* path, const char* load, int rate,
            const std::vector<long>& onsets, long from = 0) {
  std::vector<long> periods;
  for (std::size_t i = 1; i < onsets.size(); ++i)
    if (onsets[i - 1] >= from) periods.push_back(onsets[i] - onsets[i - 1]);
  if (periods.empty()) {
    std::printf("playback_jitter mode=%s path=%s load=%s rate=%d passes=0 spread_ms=nan\n",
                mode, path, load, rate);
    return;
  }
  const auto [lo, hi] = std::minmax_element(periods.begin(), periods.end());
  std::printf("playback_jitter mode=%s path=%s load=%s rate=%d passes=%zu spread_ms=%.3f\n",
              mode, path, load, rate, periods.size(), double(*hi - *lo) * 1000.0 / rate);
  std::fprintf(stderr, "  %s/%s/%d: loop periods %ld..%ld frames (exact: %d)\n", mode, path,
               rate, *lo, *hi, int(kPassTicks) * kTickMs * rate / 1000);
  std::fflush(stdout);
}

// ---- offline ------------------------------------------------------------------------

// The onsets, and the frame from which the loop periods count.
struct Heard {
  std::vector<long> onsets;
  long from = 0;
};

// The UI thread's lateness of one tick, in milliseconds: 0-8 ms, and on a busy machine
// one tick in fifty later, up to what the lookahead takes in.
double UiLatenessMs(std::mt19937& random, bool busy) {
  std::uniform_real_distribution<double> usual(0, kMaxLatenessMs);
  std::uniform_real_distribution<double> tail(
      kMaxLatenessMs, double(platform::BuiltinSynth::kUiLateness.count()));
  std::uniform_int_distribution<int> oneIn(1, 50);
  if (busy && oneIn(random) == 1) return tail(random);
  return usual(random);
}

Heard RunOffline(platform::BuiltinSynth& synth, bool scheduled, unsigned run, int rate,
                 bool changePeriod, bool busy, std::mt19937& random) {
  const Clock::time_point t0 = Clock::time_point(1000s) + run * 100s;
  Clock::time_point now = t0;
  synth.setClock([&] { return now; });
  synth.setOutputRate(rate);
  synth.silence();
  synth.shortMessage(midi::kProgramChange, kProgram, 0);

  const int totalTicks = kPasses * int(kPassTicks);
  std::vector<float> left, right, mono;
  std::uint64_t framesPulled = 0;
  Heard heard;
  // The output pulls a period whenever the audio it has pulled is about to be played,
  // at that moment of the virtual clock.
  auto renderUntil = [&](Clock::time_point t, int period) {
    while (t0 + std::chrono::nanoseconds(std::int64_t(framesPulled) * 1'000'000'000 / rate) <= t) {
      now = t0 + std::chrono::nanoseconds(std::int64_t(framesPulled) * 1'000'000'000 / rate);
      left.resize(std::size_t(period));
      right.resize(std::size_t(period));
      synth.renderPeriod(left.data(), right.data(), period);
      mono.insert(mono.end(), left.begin(), left.end());
      framesPulled += std::uint64_t(period);
    }
  };
  Clock::time_point handled = t0;
  // The output runs before the playback starts, as it does from the program's start.
  renderUntil(t0, kPeriodFrames);
  const std::chrono::nanoseconds lookahead = synth.lookahead();
  for (int n = 0; n < totalTicks; ++n) {
    const bool changed = changePeriod && n >= totalTicks / 2;
    if (changed && heard.from == 0) heard.from = long(mono.size()) + PassFrames(rate);
    const int period = changed ? kChangedPeriodFrames : kPeriodFrames;
    const Clock::time_point due = t0 + (n + 1) * std::chrono::milliseconds(kTickMs);
    const auto late = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(UiLatenessMs(random, busy)));
    handled = std::max(handled, due + late);
    renderUntil(handled, period);
    now = handled;
    if (const Event* e = EventOfTick(n)) {
      const std::chrono::nanoseconds tickLength = std::chrono::milliseconds(kTickMs);
      if (scheduled)
        synth.scheduleShortMessage({due, run, tickLength, lookahead}, e->status, e->note,
                                   e->velocity);
      else
        synth.shortMessage(e->status, e->note, e->velocity);
    }
  }
  renderUntil(handled + 300ms, changePeriod ? kChangedPeriodFrames : kPeriodFrames);
  synth.setClock([] { return Clock::now(); });
  synth.setOutputRate(0);
  synth.setPeriodFrames(kPeriodFrames);
  heard.onsets = Onsets(mono, rate);
  return heard;
}

// ---- JACK ---------------------------------------------------------------------------

struct Capture {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  std::mutex mutex;
  std::vector<float> frames;
  std::atomic<bool> on{false};
};

int CaptureProcess(jack_nframes_t n, void* arg) {
  auto* c = static_cast<Capture*>(arg);
  const auto* in = static_cast<const float*>(jack_port_get_buffer(c->port, n));
  if (c->on.load()) {
    std::lock_guard lock(c->mutex);
    c->frames.insert(c->frames.end(), in, in + n);
  }
  return 0;
}

class TickReceiver : public QObject {
 public:
  platform::MidiOutApi* midi = nullptr;
  platform::HMIDIOUT out = 0;
  bool scheduled = false;
  unsigned run = 0;
  std::chrono::nanoseconds lookahead{0};  // the run's, taken when it starts
  int ticks = 0;
  std::mt19937* random = nullptr;
  // Ticks handled later than the lookahead takes in, and the latest, for the log: on a
  // machine loaded beyond the bench's own load these explain a wide spread.
  int beyondLookahead = 0;
  double latestMs = 0;

  bool event(QEvent* e) override {
    if (e->type() != platform::WindowMessageEvent::kType) return QObject::event(e);
    auto* msg = static_cast<platform::WindowMessageEvent*>(e);
    std::uniform_real_distribution<double> lateness(0, kMaxLatenessMs);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(lateness(*random)));
    const double lateMs = std::chrono::duration<double, std::milli>(Clock::now() - msg->time()).count();
    latestMs = std::max(latestMs, lateMs);
    if (lateMs > double(platform::BuiltinSynth::kUiLateness.count())) ++beyondLookahead;
    if (const Event* ev = EventOfTick(ticks)) {
      const std::uint32_t packed =
          std::uint32_t(ev->status) | std::uint32_t(ev->note) << 8 | std::uint32_t(ev->velocity) << 16;
      if (scheduled)
        midi->midiOutShortMsgForTick(
            out, packed, {msg->time(), run, std::chrono::milliseconds(kTickMs), lookahead});
      else
        midi->midiOutShortMsg(out, packed);
    }
    ++ticks;
    return true;
  }
};

// Changes the period of the server this program runs on, as a user does.
void SetServerPeriod(int frames) {
  const std::string command = "jack_bufsize " + std::to_string(frames) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "playback_jitter: jack_bufsize %d failed\n", frames);
}

void RunJack(std::mt19937& random, int rate, bool changePeriod, bool busy) {
  const std::string name = "kanora-bench-" + std::to_string(::getpid());
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  const pid_t jackd = benchjack::StartDummyJackd(name, 10000, rate, kPeriodFrames);
  if (jackd == 0) {
    std::fprintf(stderr, "playback_jitter: jackd could not be run; no jack figures\n");
    return;
  }
  Capture capture;
  for (int i = 0; i < 100 && !capture.client; ++i) {
    std::this_thread::sleep_for(100ms);
    capture.client = jack_client_open("kanora-capture", JackNoStartServer, nullptr);
  }
  auto stopServer = [&] {
    if (capture.client) jack_client_close(capture.client);
    benchjack::StopJackd(jackd);
  };
  if (!capture.client) {
    std::fprintf(stderr, "playback_jitter: the JACK server did not answer; no jack figures\n");
    stopServer();
    return;
  }
  capture.port = jack_port_register(capture.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(capture.client, &CaptureProcess, &capture);
  jack_activate(capture.client);

  platform::SystemMidiOptions options;
  options.audioDrivers = {"jack"};
  options.clientName = "kanora-bench-synth";
  auto midi = platform::CreateSystemMidiOut(options);
  platform::HMIDIOUT out = 0;
  if (midi->midiOutOpen(&out, 0) != platform::MMSYSERR_NOERROR) {
    std::fprintf(stderr, "playback_jitter: the synth did not open on JACK: %s\n",
                 midi->lastProblemDetails().c_str());
    stopServer();
    return;
  }
  // The synth's left output into the capture.
  const char** ports =
      jack_get_ports(capture.client, "kanora-bench-synth.*", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  if (!ports || !ports[0] || jack_connect(capture.client, ports[0], jack_port_name(capture.port)) != 0) {
    std::fprintf(stderr, "playback_jitter: cannot connect the synth's output to the capture\n");
    if (ports) jack_free(ports);
    midi->midiOutClose(out);
    stopServer();
    return;
  }
  jack_free(ports);

  auto timer = platform::CreateSystemTimer();
  platform::LPTIMECALLBACK timeProc = nullptr;
  const std::string dll = platform::ProgramFolder() + "/../KANORA.DLL";
  if (platform::HMODULE module = platform::LoadLibraryExA(dll.c_str(), nullptr, 0))
    timeProc = reinterpret_cast<platform::LPTIMECALLBACK>(platform::GetProcAddress(module, "timeProc"));
  if (!timeProc) {
    std::fprintf(stderr, "playback_jitter: %s not loaded; no jack figures\n", dll.c_str());
    midi->midiOutClose(out);
    stopServer();
    return;
  }

  static unsigned run = 1;
  const benchload::BusyLoad load(busy ? 2 : 0);
  for (bool scheduled : {false, true}) {
    if (changePeriod) SetServerPeriod(kPeriodFrames);
    midi->midiOutShortMsg(out, midi::kProgramChange | std::uint32_t(kProgram) << 8);
    TickReceiver receiver;
    receiver.midi = midi.get();
    receiver.out = out;
    receiver.scheduled = scheduled;
    receiver.run = ++run;
    receiver.random = &random;
    // Once the server's period is back to 256 frames, as the view takes it at a start.
    if (changePeriod)
      for (int i = 0; i < 100 && midi->builtinSynth()->periodFrames() != kPeriodFrames; ++i)
        std::this_thread::sleep_for(20ms);
    receiver.lookahead = midi->tickLookahead(out);
    {
      std::lock_guard lock(capture.mutex);
      capture.frames.clear();
    }
    capture.on = true;
    const unsigned id = timer->timeSetEvent(kTickMs, kTickMs, timeProc,
                                            reinterpret_cast<std::uintptr_t>(static_cast<QObject*>(&receiver)),
                                            platform::TIME_PERIODIC);
    const int totalTicks = kPasses * int(kPassTicks);
    long from = 0;
    std::thread changer;
    while (receiver.ticks < totalTicks) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (changePeriod && from == 0 && receiver.ticks >= totalTicks / 2) {
        {
          std::lock_guard lock(capture.mutex);
          from = long(capture.frames.size()) + PassFrames(rate);
        }
        // Off the main thread, which handles the ticks meanwhile.
        changer = std::thread([] { SetServerPeriod(kChangedPeriodFrames); });
      }
    }
    if (changer.joinable()) changer.join();
    timer->timeKillEvent(id);
    QCoreApplication::removePostedEvents(&receiver);
    std::this_thread::sleep_for(300ms);
    capture.on = false;
    std::vector<float> mono;
    {
      std::lock_guard lock(capture.mutex);
      mono = capture.frames;
    }
    midi->midiOutReset(out);
    std::fprintf(stderr,
                 "  captured %zu frames for %d ticks of %d ms; %d handled later than the "
                 "lookahead takes in, the latest %.1f ms late\n",
                 mono.size(), receiver.ticks, kTickMs, receiver.beyondLookahead,
                 receiver.latestMs);
    Report(scheduled ? "scheduled" : "immediate", changePeriod ? "jack-period-change" : "jack",
           load.name(), rate, Onsets(mono, rate), from);
  }
  midi->midiOutClose(out);
  midi.reset();
  stopServer();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bool jack = true, offline = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "jack=0") jack = false;
    if (std::string(argv[i]) == "offline=0") offline = false;
  }
  std::mt19937 random(15);
  if (offline) {
    platform::BuiltinSynth synth(platform::DefaultSoundFontPath());
    if (!synth.ok()) {
      std::fprintf(stderr, "playback_jitter: %s\n", synth.problem().c_str());
      return 1;
    }
    unsigned run = 0;
    for (bool busy : {false, true})
      for (int rate : {48000, 44100})
        for (bool scheduled : {false, true}) {
          const Heard heard = RunOffline(synth, scheduled, ++run, rate, false, busy, random);
          Report(scheduled ? "scheduled" : "immediate", "offline", busy ? "busy" : "idle", rate,
                 heard.onsets);
        }
    kTickMs = 60;
    for (bool busy : {false, true})
      for (bool scheduled : {false, true}) {
        const Heard heard = RunOffline(synth, scheduled, ++run, 48000, false, busy, random);
        Report(scheduled ? "scheduled" : "immediate", "offline-whole-blocks",
               busy ? "busy" : "idle", 48000, heard.onsets);
      }
    kTickMs = 62;
    for (bool busy : {false, true})
      for (bool scheduled : {false, true}) {
        const Heard heard = RunOffline(synth, scheduled, ++run, 48000, true, busy, random);
        Report(scheduled ? "scheduled" : "immediate", "offline-period-change",
               busy ? "busy" : "idle", 48000, heard.onsets, heard.from);
      }
  }
  if (!jack) return 0;
  for (bool busy : {false, true}) {
    RunJack(random, 48000, false, busy);
    RunJack(random, 44100, false, busy);
    RunJack(random, 48000, true, busy);
  }
  return 0;
}

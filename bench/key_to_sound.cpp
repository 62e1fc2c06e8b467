// From a key to the sound, as the player hears it: the real view (offscreen Qt, or the
// display in DISPLAY when QT_QPA_PLATFORM says so) with the built-in synth playing
// through JACK, and a JACK client of this program reading the synth's output.
//
// key_to_sound: a key press event is handed to the view at a random moment of the JACK
// cycle; the time is taken in JACK frames from that moment (jack_frame_time) to the
// first non-silent frame of the synth's output (the frame time of the cycle that
// carries it plus its offset in the cycle). Between presses the Clear pad silences
// the synth. 200 presses.
//
// source=midi: the same through the MIDI input. This program's JACK client writes a
// note-on at the start of a cycle into a MIDI port linked to the program's own input
// port; the time is taken from that frame to the first non-silent frame. It also tells
// how long the message took from the MIDI library's thread to the view on the UI thread
// (the queued call between them). 200 notes.
//
// play_start: a two-note loop is started with a click on the play button; how much
// later than its tick the first note sounds (tick 0 is due one clock period after the
// click), and how much shorter the first pass is than the passes after it, at the
// fastest clock. It also tells how long the click's handling and what it left for the
// event loop took, and how late the first tick message was handled.
//
// path=x11: the same from a real key. The program itself runs on a private Xvfb server,
// keys are pressed there through XTest, and the time runs on the steady clock from the
// moment a press is sent to the first frame above 1e-4 at this program's JACK input.
// Each cycle's start is taken from jack_frames_since_cycle_start. Six starts of the
// program, each timed on its first key press, then 200 presses at random moments of
// the cycle; idle, then with two spinning processes (load=busy). Each start has an X
// server of its own, so that its first press is the server's first key from the XTest
// keyboard. It also counts the presses that missed the first cycle after them. `key_to_sound path=x11` runs these
// rows alone.
//
// The program starts its own JACK server (dummy backend, 256 frames at 48 kHz,
// real-time when the system grants it) under the name kanora-bench-<process id>, and stops it.
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/CKanoraApp.h"
#include "bench/DummyJackd.h"
#include "app/CMainFrame.h"
#include "sound/synth/BuiltinSynth.h"
#include "platform/MidiInApi.h"
#include "platform/MidiOutApi.h"
#include "platform/WindowMessage.h"
#include "tests/view/XTestKeyboard.h"
#include "view/CKanoraView.h"
#include "view/PanelLayout.h"
#include "view/TransportState.h"
#include "midi/Midi.h"


namespace {

using namespace std::chrono_literals;

constexpr const char* kSynthClient = "Kanora";
// A frame counts as sound above this; the synth plays dry, so its silence is exact.
constexpr float kSilence = 1e-6f;
// Where a real key's note counts as heard (the synth's attack passes 1e-6 a few frames
// earlier).
constexpr float kSoundLevel = 1e-4f;
constexpr int kBlockFrames = 32;

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(std::ceil(p * double(v.size()))) - 1)];
}

// What the process callback sees of the synth's output.
struct Listener {
  jack_client_t* client = nullptr;
  jack_port_t* input = nullptr;
  // The first non-silent frame after `armed` was set, or -1.
  std::atomic<bool> armed{false};
  std::atomic<std::int64_t> onsetFrame{-1};
  std::atomic<int> silentCycles{0};
  // The level a frame must pass to count as the onset.
  std::atomic<float> onsetLevel{kSilence};
  // On the steady clock (nanoseconds): the onset frame, the start of the cycle that
  // carried it and of the cycle before. A cycle's start is taken from how far into it
  // the callback runs (jack_frames_since_cycle_start), which holds where the server's
  // frame-to-time conversion can be off by milliseconds.
  double rate = 48000;
  std::atomic<std::int64_t> onsetNs{-1};
  std::atomic<std::int64_t> onsetCycleNs{-1};
  std::atomic<std::int64_t> previousCycleNs{-1};
  std::int64_t lastCycleNs = 0;  // the process thread's own
  // The peak of every block of kBlockFrames frames, with its first frame, for the
  // onsets of a loop.
  struct Block {
    jack_nframes_t frame;
    float peak;
  };
  std::vector<Block> blocks = std::vector<Block>(48000 / kBlockFrames * 600);
  std::atomic<std::size_t> blockCount{0};
  std::atomic<bool> recordBlocks{false};
  // The keyboard: a MIDI output linked to the program's input. A note to send at the
  // start of the next cycle (0x100 set: its note-off), -1 for none; the frame it went at.
  jack_port_t* keyboard = nullptr;
  std::atomic<int> pendingNote{-1};
  std::atomic<std::int64_t> noteFrame{-1};

  static int Process(jack_nframes_t frames, void* self) {
    auto& l = *static_cast<Listener*>(self);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(l.input, frames));
    const jack_nframes_t start = jack_last_frame_time(l.client);
    if (l.keyboard) {
      void* out = jack_port_get_buffer(l.keyboard, frames);
      jack_midi_clear_buffer(out);
      const int note = l.pendingNote.exchange(-1, std::memory_order_acq_rel);
      if (note >= 0) {
        if (jack_midi_data_t* event = jack_midi_event_reserve(out, 0, 3)) {
          const bool off = note & 0x100;
          event[0] = off ? midi::kNoteOff : midi::kNoteOn;
          event[1] = jack_midi_data_t(note & midi::kDataMask);
          event[2] = off ? 0 : 100;
          if (!off) l.noteFrame.store(start, std::memory_order_release);
        }
      }
    }
    const std::int64_t cycleNs =
        SteadyNs() - std::int64_t(jack_frames_since_cycle_start(l.client) * 1e9 / l.rate);
    const float level = l.onsetLevel.load(std::memory_order_relaxed);
    bool silent = true;
    for (jack_nframes_t i = 0; i < frames; ++i) {
      const float a = std::fabs(in[i]);
      if (a <= kSilence) continue;
      silent = false;
      if (a <= level) continue;
      if (l.armed.load(std::memory_order_acquire) && l.onsetFrame.load(std::memory_order_relaxed) < 0) {
        l.onsetNs.store(cycleNs + std::int64_t(i * 1e9 / l.rate), std::memory_order_relaxed);
        l.onsetCycleNs.store(cycleNs, std::memory_order_relaxed);
        l.previousCycleNs.store(l.lastCycleNs, std::memory_order_relaxed);
        l.onsetFrame.store(std::int64_t(start) + i, std::memory_order_release);
      }
      break;
    }
    l.lastCycleNs = cycleNs;
    l.silentCycles.store(silent ? l.silentCycles.load(std::memory_order_relaxed) + 1 : 0,
                         std::memory_order_release);
    if (l.recordBlocks.load(std::memory_order_acquire)) {
      std::size_t n = l.blockCount.load(std::memory_order_relaxed);
      for (jack_nframes_t b = 0; b + kBlockFrames <= frames && n < l.blocks.size(); b += kBlockFrames) {
        float peak = 0;
        for (int i = 0; i < kBlockFrames; ++i) peak = std::max(peak, std::fabs(in[b + i]));
        l.blocks[n++] = {start + b, peak};
      }
      l.blockCount.store(n, std::memory_order_release);
    }
    return 0;
  }
};

jack_client_t* OpenClient() {
  for (int i = 0; i < 100; ++i) {
    jack_status_t status{};
    if (jack_client_t* c = jack_client_open("key_to_sound", JackNoStartServer, &status)) return c;
    std::this_thread::sleep_for(100ms);
  }
  return nullptr;
}

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool Await(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::this_thread::sleep_for(200us);
  }
  return true;
}

void SendKey(CKanoraView* view, QEvent::Type type, int key, const QString& text) {
  QKeyEvent e(type, key, Qt::NoModifier, text);
  QApplication::sendEvent(view, &e);
}

void Click(CKanoraView* view, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  QApplication::sendEvent(view, &release);
}

QPoint Centre(const ViewRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// Silences the synth with the Clear pad and waits for a few silent cycles.
bool Silence(CKanoraView* view, Listener& l) {
  SendKey(view, QEvent::KeyPress, Qt::Key_M, QStringLiteral("m"));
  SendKey(view, QEvent::KeyRelease, Qt::Key_M, QStringLiteral("m"));
  l.silentCycles.store(0);
  return Await([&] { return l.silentCycles.load() >= 4; }, 5000ms);
}

void MeasureKeys(CKanoraView* view, Listener& l, double rate, jack_nframes_t period) {
  std::mt19937 random(15);
  std::uniform_int_distribution<int> phaseUs(0, int(period * 1e6 / rate));
  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    if (!Silence(view, l)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(phaseUs(random)));
    l.onsetFrame.store(-1);
    l.armed.store(true, std::memory_order_release);
    const jack_nframes_t keyFrame = jack_frame_time(l.client);
    SendKey(view, QEvent::KeyPress, Qt::Key_7, QStringLiteral("7"));
    const bool heard = Await([&] { return l.onsetFrame.load() >= 0; }, 2000ms);
    l.armed.store(false);
    SendKey(view, QEvent::KeyRelease, Qt::Key_7, QStringLiteral("7"));
    if (!heard) continue;
    const auto frames = std::int32_t(jack_nframes_t(l.onsetFrame.load()) - keyFrame);
    ms.push_back(frames * 1000.0 / rate);
  }
  if (ms.size() < 200) std::fprintf(stderr, "key_to_sound: heard %zu of 200 presses\n", ms.size());
  std::printf("key_to_sound p50_ms=%.2f p99_ms=%.2f period_ms=%.2f\n", Percentile(ms, 0.5),
              Percentile(ms, 0.99), period * 1000.0 / rate);
  std::fflush(stdout);
}

// Onsets in the recorded blocks: a block louder than four times the loudest of the
// eight before it (a new note over the tail of the last one).
std::vector<jack_nframes_t> Onsets(const Listener& l, std::size_t from, std::size_t to) {
  std::vector<jack_nframes_t> onsets;
  for (std::size_t i = from; i < to; ++i) {
    float before = 0;
    for (std::size_t k = i > from + 8 ? i - 8 : from; k < i; ++k)
      before = std::max(before, l.blocks[k].peak);
    if (l.blocks[i].peak > 0.01f && l.blocks[i].peak > 4 * before) {
      onsets.push_back(l.blocks[i].frame);
      i += 8;  // one onset per note
    }
  }
  return onsets;
}

// When the view is handed its first tick message after the play click.
class FirstTick : public QObject {
 public:
  std::chrono::steady_clock::time_point at{};
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == platform::WindowMessageEvent::kType && at == decltype(at){})
      at = std::chrono::steady_clock::now();
    return false;
  }
};

double MsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The system's MIDI input, noting when each message left the MIDI library's thread.
class TimedMidiIn : public platform::MidiInApi {
 public:
  explicit TimedMidiIn(std::unique_ptr<platform::MidiInApi> real) : m_real(std::move(real)) {}
  // The first message since it was set to 0.
  std::atomic<std::int64_t> deliveredNs{0};

  void setReceiver(Receiver receiver) override {
    if (!receiver) return m_real->setReceiver(nullptr);
    m_real->setReceiver([this, receiver](const std::uint8_t* bytes, std::size_t size) {
      std::int64_t none = 0;
      deliveredNs.compare_exchange_strong(
          none, std::chrono::steady_clock::now().time_since_epoch().count());
      receiver(bytes, size);
    });
  }
  bool openOwnPort() override { return m_real->openOwnPort(); }
  std::string ownPortName() const override { return m_real->ownPortName(); }
  std::vector<std::string> sources() override { return m_real->sources(); }
  bool listenTo(const std::string& source) override { return m_real->listenTo(source); }
  std::string source() const override { return m_real->source(); }
  bool sourcePresent() override { return m_real->sourcePresent(); }
  std::string lastProblemDetails() const override { return m_real->lastProblemDetails(); }

 private:
  std::unique_ptr<platform::MidiInApi> m_real;
};

// When the view is handed its first queued call (the MIDI input's note) since atNs was
// set to 0.
class QueuedCallSeen : public QObject {
 public:
  std::int64_t atNs = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MetaCall && atNs == 0)
      atNs = std::chrono::steady_clock::now().time_since_epoch().count();
    return false;
  }
};

void MeasureMidiIn(CKanoraView* view, Listener& l, TimedMidiIn& input, double rate,
                   jack_nframes_t period) {
  QueuedCallSeen seen;
  view->installEventFilter(&seen);
  std::mt19937 random(16);
  std::uniform_int_distribution<int> phaseUs(0, int(period * 1e6 / rate));
  std::vector<double> ms, handoffMs;
  for (int i = 0; i < 200; ++i) {
    if (!Silence(view, l)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(phaseUs(random)));
    l.onsetFrame.store(-1);
    l.noteFrame.store(-1);
    seen.atNs = 0;
    input.deliveredNs.store(0);
    l.armed.store(true, std::memory_order_release);
    l.pendingNote.store(60, std::memory_order_release);
    const bool heard = Await([&] { return l.onsetFrame.load() >= 0; }, 2000ms);
    if (heard && seen.atNs > 0 && input.deliveredNs.load() > 0)
      handoffMs.push_back(double(seen.atNs - input.deliveredNs.load()) / 1e6);
    l.armed.store(false);
    l.pendingNote.store(0x100 | 60, std::memory_order_release);
    Await([&] { return l.pendingNote.load() < 0; }, 1000ms);
    if (!heard || l.noteFrame.load() < 0) continue;
    const auto frames = std::int32_t(jack_nframes_t(l.onsetFrame.load()) - jack_nframes_t(l.noteFrame.load()));
    ms.push_back(frames * 1000.0 / rate);
  }
  view->removeEventFilter(&seen);
  if (ms.size() < 200) std::fprintf(stderr, "key_to_sound: heard %zu of 200 MIDI notes\n", ms.size());
  std::printf("key_to_sound source=midi p50_ms=%.2f p99_ms=%.2f period_ms=%.2f "
              "handoff_p50_ms=%.3f handoff_p99_ms=%.3f\n",
              Percentile(ms, 0.5), Percentile(ms, 0.99), period * 1000.0 / rate,
              Percentile(handoffMs, 0.5), Percentile(handoffMs, 0.99));
  std::fflush(stdout);
}

void MeasurePlayStart(CKanoraView* view, Listener& l, double rate) {
  FirstTick firstTick;
  view->installEventFilter(&firstTick);
  std::vector<double> clickMs, drainMs, tickLateMs;
  // Notes at ticks 0 and 2, each a tick long: a pass of five ticks. The second is
  // soft, so that the first stands out of its tail as the start of each pass.
  g_transport.eventCount = 0;
  view->AppendEvent(midi::kNoteOn, 60, 127, 0);
  view->AppendEvent(midi::kNoteOn, 60, 0, 1);
  view->AppendEvent(midi::kNoteOn, 67, 20, 2);
  view->AppendEvent(midi::kNoteOn, 67, 0, 3);
  view->m_nPlayButton = ButtonUp;
  // The fastest clock (tempo 200 at 2 ticks a sixteenth: 37 ms), where tick 0 has the
  // least time to spare.
  g_transport.tempo = 200;
  view->m_nTicksPerSixteenth = 2;
  constexpr int kPasses = 4;
  std::vector<double> lateMs, shortMs;
  int tickMs = 0;
  for (int start = 0; start < 12; ++start) {
    if (!Silence(view, l)) break;
    l.blockCount.store(0);
    l.recordBlocks.store(true, std::memory_order_release);
    firstTick.at = {};
    const jack_nframes_t clickFrame = jack_frame_time(l.client);
    const auto clicked = std::chrono::steady_clock::now();
    Click(view, Centre(g_transport.rcPlayButton));
    const auto handled = std::chrono::steady_clock::now();
    // What the click left to do (the repaint of the buttons and menus).
    QCoreApplication::processEvents();
    const auto drained = std::chrono::steady_clock::now();
    tickMs = g_transport.periodMs;
    if (std::getenv("KEY_TO_SOUND_DEBUG"))
      std::fprintf(stderr, "after click: playing=%d timer=%u\n", g_transport.playing,
                   g_transport.timerId);
    const auto passMs = std::chrono::milliseconds(5 * tickMs);
    Await([] { return false; }, passMs * kPasses + passMs / 2);
    l.recordBlocks.store(false, std::memory_order_release);
    clickMs.push_back(MsBetween(clicked, handled));
    drainMs.push_back(MsBetween(handled, drained));
    tickLateMs.push_back(MsBetween(clicked, firstTick.at) - tickMs);
    Click(view, Centre(g_transport.rcStopButton));
    std::vector<jack_nframes_t> onsets;
    for (jack_nframes_t at : Onsets(l, 0, l.blockCount.load()))
      if (onsets.empty() || double(at - onsets.back()) > 2.5 * tickMs * rate / 1000.0)
        onsets.push_back(at);
    // The first note of each pass: onsets more than half a pass apart.
    if (std::getenv("KEY_TO_SOUND_DEBUG")) {
      std::fprintf(stderr, "start %d: playing=%d blocks=%zu onsets:", start, g_transport.playing,
                   l.blockCount.load());
      for (auto o : onsets) std::fprintf(stderr, " %.1f", (double(o) - clickFrame) * 1000 / rate);
      std::fprintf(stderr, "\n");
    }
    if (onsets.size() < kPasses) continue;
    const double due = double(clickFrame) + tickMs * rate / 1000.0;
    lateMs.push_back((double(onsets[0]) - due) * 1000.0 / rate);
    std::vector<double> later;
    for (int p = 1; p + 1 < kPasses; ++p)
      later.push_back(double(std::int32_t(onsets[std::size_t(p + 1)] - onsets[std::size_t(p)])));
    const double steady = Percentile(later, 0.5);
    shortMs.push_back((steady - double(std::int32_t(onsets[1] - onsets[0]))) * 1000.0 / rate);
  }
  std::printf("play_start starts=%zu tick_ms=%d first_note_late_p50_ms=%.1f max_ms=%.1f "
              "first_pass_short_p50_ms=%.1f max_ms=%.1f\n",
              lateMs.size(), tickMs, Percentile(lateMs, 0.5),
              lateMs.empty() ? 0 : *std::max_element(lateMs.begin(), lateMs.end()),
              Percentile(shortMs, 0.5),
              shortMs.empty() ? 0 : *std::max_element(shortMs.begin(), shortMs.end()));
  std::printf("play_start click_handling_p50_ms=%.1f max_ms=%.1f after_click_p50_ms=%.1f "
              "max_ms=%.1f first_tick_handled_late_p50_ms=%.1f max_ms=%.1f\n",
              Percentile(clickMs, 0.5), Percentile(clickMs, 1.0), Percentile(drainMs, 0.5),
              Percentile(drainMs, 1.0), Percentile(tickLateMs, 0.5), Percentile(tickLateMs, 1.0));
  std::fflush(stdout);
  view->removeEventFilter(&firstTick);
}

// ---- From a real key: the program on a private X server -------------------------------

// A child process whose output goes nowhere; `fd3` (when not -1) becomes its descriptor 3.
pid_t Spawn(const std::vector<std::string>& args, int fd3 = -1) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const char* log = std::getenv("KEY_TO_SOUND_CHILD_LOG");
  posix_spawn_file_actions_addopen(&actions, 1, log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  // Nothing of this process's own (its JACK client's sockets) goes to the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, fd3 >= 0 ? 4 : 3);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Xvfb on the first free display; its number, or "" when it did not start.
std::string StartXvfb(pid_t& pid) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid = Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
              fds[1]);
  ::close(fds[1]);
  std::string number;
  char c;
  while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

template <typename Condition>
bool Poll(Condition condition, std::chrono::milliseconds limit,
          std::chrono::microseconds step = 1ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

// The synth's output port; connects it to the listener when `connect` is set.
bool SynthPort(Listener& l, bool connect) {
  const char** ports = jack_get_ports(l.client, ("^" + std::string(kSynthClient) + ":").c_str(),
                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  const bool found = ports && ports[0];
  if (found && connect) jack_connect(l.client, ports[0], jack_port_name(l.input));
  if (ports) jack_free(ports);
  return found;
}

// The program's synth output connected to the listener, its window holding the focus;
// `up` runs then.
template <typename Up>
bool AwaitProgram(Listener& l, XTestKeyboard& keyboard, Up up) {
  const bool connected = Poll([&] { return SynthPort(l, true); }, 20000ms, 20ms);
  if (!connected || !Poll([&] { return keyboard.FocusWindow() > 1; }, 10000ms, 20ms)) return false;
  up();
  // What the start left to do (the first paint, the settings) is over by then.
  std::this_thread::sleep_for(1000ms);
  return true;
}

// XKB keycodes: the keys of 7 (the first pad) and M (the Clear pad) on the main block.
constexpr unsigned kXkbKey7 = 16, kXkbKeyM = 58;

struct Press {
  bool heard = false;
  double ms = 0;
  bool missedCycle = false;  // a cycle began after the key and did not carry its sound
};

// One press of 7 through XTest, timed on the steady clock from the moment it is sent to
// the first frame above the threshold; then its release, the Clear pad, and silence.
Press PressKey(Listener& l, XTestKeyboard& keyboard) {
  Press p;
  l.onsetFrame.store(-1);
  l.armed.store(true, std::memory_order_release);
  const std::int64_t sent = SteadyNs();
  keyboard.Key(kXkbKey7, true);
  p.heard = Poll([&] { return l.onsetFrame.load(std::memory_order_acquire) >= 0; }, 2000ms);
  l.armed.store(false);
  keyboard.Key(kXkbKey7, false);
  // The Clear pad ends the note's release at once.
  keyboard.Key(kXkbKeyM, true);
  keyboard.Key(kXkbKeyM, false);
  if (p.heard) {
    p.ms = double(l.onsetNs.load() - sent) / 1e6;
    p.missedCycle = l.previousCycleNs.load() > sent;
  }
  l.silentCycles.store(0);
  const std::int64_t released = SteadyNs();
  const bool silent = Poll([&] { return l.silentCycles.load() >= 4; }, 5000ms);
  if (std::getenv("KEY_TO_SOUND_DEBUG"))
    std::fprintf(stderr, "press: heard=%d ms=%.2f silent=%d after %.0f ms connected=%d focus=%lx\n",
                 p.heard, p.ms, silent, double(SteadyNs() - released) / 1e6,
                 jack_port_connected(l.input), keyboard.FocusWindow());
  return p;
}

// Real keys through the X server to the program: kStarts starts of the program, each on
// an X server of its own and timed on its first key press (the server's first key from
// the XTest keyboard, as a key of another keyboard would be), and the presses of the
// last start at random moments of the cycle. Under load the spinning processes start
// once the program is up: a start itself is not what is measured.
void MeasureX11Keys(Listener& l, jack_nframes_t period, bool busy) {
  constexpr int kStarts = 6, kPresses = 200;
  l.onsetLevel.store(kSoundLevel);
  std::mt19937 random(15);
  std::uniform_int_distribution<int> phaseUs(0, int(period * 1e6 / l.rate));
  std::vector<double> firstMs, ms;
  int missed = 0;
  for (int start = 0; start < kStarts; ++start) {
    pid_t xvfb = 0;
    const std::string display = StartXvfb(xvfb);
    XTestKeyboard keyboard;
    if (display.empty() || !keyboard.Open(display).empty()) {
      std::fprintf(stderr, "key_to_sound: no Xvfb with XTest (Debian package xvfb); path=x11 skipped\n");
      Stop(xvfb);
      break;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The server drops the client of the program ended before only when it notices it
    // is gone; until then the name is taken.
    Poll([&] { return !SynthPort(l, false); }, 20000ms, 20ms);
    const char* other = std::getenv("KEY_TO_SOUND_PROGRAM");  // another build, to compare
    const pid_t program = Spawn({other ? other : std::string(KANORA_BUILD_DIR) + "/kanora"});
    std::vector<pid_t> spinners;
    if (!AwaitProgram(l, keyboard, [&] {
          for (int i = 0; busy && i < 2; ++i)
            spinners.push_back(Spawn({"sh", "-c", "while :; do :; done"}));
        })) {
      std::fprintf(stderr, "key_to_sound: the program did not come up on %s\n", display.c_str());
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(phaseUs(random)));
      const Press first = PressKey(l, keyboard);
      if (first.heard) firstMs.push_back(first.ms);
      if (std::getenv("KEY_TO_SOUND_DEBUG"))
        std::fprintf(stderr, "first press: %.2f ms, missed a cycle: %d\n", first.ms, first.missedCycle);
      for (int i = 0; start + 1 == kStarts && i < kPresses; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(phaseUs(random)));
        const Press p = PressKey(l, keyboard);
        if (!p.heard) continue;
        ms.push_back(p.ms);
        missed += p.missedCycle;
      }
    }
    for (pid_t spinner : spinners) Stop(spinner);
    Stop(program);
    keyboard.Close();
    Stop(xvfb);
  }
  l.onsetLevel.store(kSilence);
  if (ms.size() < kPresses)
    std::fprintf(stderr, "key_to_sound: path=x11 heard %zu of %d presses\n", ms.size(), kPresses);
  std::printf("key_to_sound path=x11 load=%s p50_ms=%.2f p99_ms=%.2f max_ms=%.2f "
              "missed_cycle_pct=%.1f first_press_p50_ms=%.2f first_press_max_ms=%.2f starts=%zu "
              "period_ms=%.2f\n",
              busy ? "busy" : "idle", Percentile(ms, 0.5), Percentile(ms, 0.99),
              Percentile(ms, 1.0), ms.empty() ? 0.0 : 100.0 * missed / double(ms.size()),
              Percentile(firstMs, 0.5), Percentile(firstMs, 1.0), firstMs.size(),
              period * 1000.0 / l.rate);
  std::fflush(stdout);
}

int Run(int argc, char** argv) {
  Listener listener;
  listener.client = OpenClient();
  if (!listener.client) {
    std::fprintf(stderr, "key_to_sound: the JACK server did not answer\n");
    return 1;
  }
  listener.input = jack_port_register(listener.client, "in", JACK_DEFAULT_AUDIO_TYPE,
                                      JackPortIsInput, 0);
  listener.keyboard = jack_port_register(listener.client, "keyboard", JACK_DEFAULT_MIDI_TYPE,
                                         JackPortIsOutput, 0);
  jack_set_process_callback(listener.client, &Listener::Process, &listener);
  jack_activate(listener.client);
  const double rate = jack_get_sample_rate(listener.client);
  listener.rate = rate;

  // KANORA.DLL lies in the build folder.
  if (!QDir::setCurrent(QStringLiteral(KANORA_BUILD_DIR))) return 1;
  QTemporaryDir scratch;
  qputenv("XDG_CONFIG_HOME", scratch.path().toUtf8());
  qputenv("KANORA_PROMPT_LOG", (scratch.path() + QStringLiteral("/prompts.log")).toUtf8());
  const jack_nframes_t period = jack_get_buffer_size(listener.client);
  if (std::any_of(argv + 1, argv + argc, [](const char* a) { return std::string(a) == "path=x11"; })) {
    std::printf("jack period_frames=%u period_ms=%.2f\n", period, period * 1000.0 / rate);
    MeasureX11Keys(listener, period, false);
    MeasureX11Keys(listener, period, true);
    jack_deactivate(listener.client);
    jack_client_close(listener.client);
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::SystemMidiOptions options;
  options.audioDrivers = {"jack"};
  options.clientName = kSynthClient;
  auto midi = platform::CreateSystemMidiOut(options);
  TimedMidiIn midiIn(platform::CreateSystemMidiIn(kSynthClient));
  ViewServices services;
  services.midi = midi.get();
  services.midiIn = &midiIn;
  auto kanora = std::make_unique<CKanoraApp>(services);
  if (!kanora->InitInstance()) {
    std::fprintf(stderr, "key_to_sound: start-up failed\n");
    return 1;
  }
  CKanoraView* view = kanora->view();
  if (midi->audioOutputName() != "jack") {
    std::fprintf(stderr, "key_to_sound: the synth does not play through JACK\n");
    return 1;
  }
  const char** ports = jack_get_ports(listener.client, ("^" + std::string(kSynthClient) + ":").c_str(),
                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  if (!ports || !ports[0]) {
    std::fprintf(stderr, "key_to_sound: the synth has no JACK output\n");
    return 1;
  }
  jack_connect(listener.client, ports[0], jack_port_name(listener.input));
  jack_free(ports);
  Await([&] { return jack_port_connected(listener.input) > 0; }, 5000ms);
  Await([] { return false; }, 300ms);  // the new graph runs from the next cycle on

  std::printf("jack period_frames=%u period_ms=%.2f synth_period_frames=%d\n", period,
              period * 1000.0 / rate, midi->builtinSynth()->periodFrames());
  // The start first: the first notes the synth plays in the process.
  MeasurePlayStart(view, listener, rate);
  MeasureKeys(view, listener, rate, period);
  const std::string ownPort = midiIn.ownPortName();
  if (ownPort.empty() ||
      jack_connect(listener.client, jack_port_name(listener.keyboard), ownPort.c_str()) != 0) {
    std::fprintf(stderr, "key_to_sound: the program has no MIDI input port to play into\n");
  } else {
    Await([&] { return jack_port_connected(listener.keyboard) > 0; }, 5000ms);
    Await([] { return false; }, 300ms);  // the new graph runs from the next cycle on
    MeasureMidiIn(view, listener, midiIn, rate, period);
  }

  kanora->mainFrame()->close();
  kanora.reset();
  midi.reset();
  // The program itself, on its own X server, takes the synth's client name now.
  jack_port_disconnect(listener.client, listener.input);
  MeasureX11Keys(listener, period, false);
  MeasureX11Keys(listener, period, true);
  jack_deactivate(listener.client);
  jack_client_close(listener.client);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A name of its own: a second run at the same time would otherwise share the server.
  const std::string serverName = "kanora-bench-" + std::to_string(::getpid());
  ::setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  const pid_t jackd = benchjack::StartDummyJackd(serverName, 5000);
  if (jackd <= 0) {
    std::fprintf(stderr, "key_to_sound: jackd could not be run (Debian package jackd2)\n");
    return 1;
  }
  const int result = Run(argc, argv);
  benchjack::StopJackd(jackd);
  // The Qt and JACK objects of a library never destroyed would hold the exit up.
  std::fflush(stdout);
  ::_exit(result);
}

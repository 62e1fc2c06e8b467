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
// The program starts its own JACK server (dummy backend, 256 frames at 48 kHz,
// real-time when the system grants it) under the name kanora-bench, and stops it.
#include <jack/jack.h>
#include <jack/midiport.h>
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
#include "platform/BuiltinSynth.h"
#include "platform/MidiInApi.h"
#include "platform/MidiOutApi.h"
#include "platform/WindowMessage.h"
#include "view/CKanoraView.h"
#include "view/PanelLayout.h"
#include "view/TransportState.h"


namespace {

using namespace std::chrono_literals;

constexpr const char* kServerName = "kanora-bench";
constexpr const char* kSynthClient = "Kanora";
// A frame counts as sound above this; the synth plays dry, so its silence is exact.
constexpr float kSilence = 1e-6f;
constexpr int kBlockFrames = 32;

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
          event[0] = off ? 0x80 : 0x90;
          event[1] = jack_midi_data_t(note & 0x7F);
          event[2] = off ? 0 : 100;
          if (!off) l.noteFrame.store(start, std::memory_order_release);
        }
      }
    }
    bool silent = true;
    for (jack_nframes_t i = 0; i < frames; ++i) {
      if (std::fabs(in[i]) <= kSilence) continue;
      if (silent && l.armed.load(std::memory_order_acquire) &&
          l.onsetFrame.load(std::memory_order_relaxed) < 0)
        l.onsetFrame.store(std::int64_t(start) + i, std::memory_order_release);
      silent = false;
      break;
    }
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
  view->AppendEvent(0x90, 60, 127, 0);
  view->AppendEvent(0x90, 60, 0, 1);
  view->AppendEvent(0x90, 67, 20, 2);
  view->AppendEvent(0x90, 67, 0, 3);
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

  // KANORA.DLL lies in the build folder.
  if (!QDir::setCurrent(QStringLiteral(KANORA_BUILD_DIR))) return 1;
  QTemporaryDir scratch;
  qputenv("XDG_CONFIG_HOME", scratch.path().toUtf8());
  qputenv("KANORA_PROMPT_LOG", (scratch.path() + QStringLiteral("/prompts.log")).toUtf8());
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

  const jack_nframes_t period = jack_get_buffer_size(listener.client);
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
  jack_deactivate(listener.client);
  jack_client_close(listener.client);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("JACK_DEFAULT_SERVER", kServerName, 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  const pid_t jackd = benchjack::StartDummyJackd(kServerName, 5000);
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

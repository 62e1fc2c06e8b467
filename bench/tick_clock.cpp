// Tick lateness of the transport clock, against a QTimer with Qt::PreciseTimer run side
// by side in the same event loop, on an idle machine and on one whose two cores are
// kept busy by two spinning processes (load=idle|busy).
//
// Our clock is measured the way the program sees it: the timer thread calls timeProc of
// KANORA.DLL, which posts the tick message, and the lateness is taken where the main
// thread's event loop handles it. Tick n is due at start + (n + 1) × period; drift is
// the lateness of the last tick. The lateness is also taken apart: how late the timer
// thread woke (deadline to timer wake-up) and how long the main thread took to handle
// the tick message after that (timer wake-up to handling), and the report says which
// of the two makes the 99th percentile.
//
// The UI thread's lateness sets the built-in synth's lookahead: a tick's messages sound
// one audio period plus BuiltinSynth::kUiLateness after the tick is due, and a tick
// handled later than kUiLateness plays late. The last lines give the 99.9th percentile
// idle and busy, and the lookahead chosen from it:
//   tick_clock ui_lateness load=idle|busy p999_ms=X later_than_54_ms=share
//   tick_clock lookahead ui_lateness_ms=54 period_frames=256 rate=48000 lookahead_ms=59.33
//     covers_busy_p999=yes|no
// Arguments: ticks=N, the ticks of the 37 ms clock per load (3000 by default: the
// 99.9th percentile is then the third latest).
#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BusyLoad.h"
#include "sound/synth/BuiltinSynth.h"
#include "platform/MmTimer.h"
#include "platform/Modules.h"
#include "platform/WindowMessage.h"

namespace {

using Clock = std::chrono::steady_clock;

// The same as timeProc in KANORA.DLL, for a build folder without the library.
void LocalTimeProc(unsigned, unsigned, std::uintptr_t dwUser, std::uintptr_t, std::uintptr_t) {
  platform::PostMessageA(reinterpret_cast<platform::HWND>(dwUser), platform::WM_ENABLE, 0, 0);
}

// When the timer thread ran each callback; read only after the kill has joined it.
std::vector<Clock::time_point> g_callbackTimes;
platform::LPTIMECALLBACK g_timeProc = nullptr;

void RecordingTimeProc(unsigned id, unsigned msg, std::uintptr_t user, std::uintptr_t dw1,
                       std::uintptr_t dw2) {
  if (g_callbackTimes.size() < g_callbackTimes.capacity())
    g_callbackTimes.push_back(Clock::now());
  g_timeProc(id, msg, user, dw1, dw2);
}

platform::LPTIMECALLBACK FindTimeProc() {
  const std::string path = platform::ProgramFolder() + "/../KANORA.DLL";
  if (platform::HMODULE module = platform::LoadLibraryExA(path.c_str(), nullptr, 0)) {
    if (auto proc = platform::GetProcAddress(module, "timeProc"))
      return reinterpret_cast<platform::LPTIMECALLBACK>(proc);
  }
  std::fprintf(stderr, "tick_clock: %s not loaded, posting from this program\n", path.c_str());
  return &LocalTimeProc;
}

// Lateness of each tick in milliseconds.
class Series {
 public:
  Series(Clock::time_point start, std::chrono::milliseconds period, int ticks)
      : m_start(start), m_period(period), m_ticks(ticks) {
    m_lateMs.reserve(std::size_t(ticks));
  }
  // Returns true when the last tick has been taken.
  bool Take(Clock::time_point now) {
    const auto due = m_start + (m_lateMs.size() + 1) * m_period;
    m_lateMs.push_back(std::chrono::duration<double, std::milli>(now - due).count());
    return done();
  }
  bool done() const { return int(m_lateMs.size()) >= m_ticks; }

  /// What is left of this lateness after `earlier`'s, tick by tick: the time from one
  /// stage of the tick's way to the next.
  Series After(const Series& earlier) const {
    Series part(m_start, m_period, m_ticks);
    for (std::size_t i = 0; i < std::min(m_lateMs.size(), earlier.m_lateMs.size()); ++i)
      part.m_lateMs.push_back(m_lateMs[i] - earlier.m_lateMs[i]);
    return part;
  }

  /// The share of the ticks later than `ms`.
  double ShareLaterThan(double ms) const {
    if (m_lateMs.empty()) return 0;
    return double(std::count_if(m_lateMs.begin(), m_lateMs.end(), [&](double l) { return l > ms; })) /
           double(m_lateMs.size());
  }

  /// Nearest rank.
  double Rank(double q) const {
    std::vector<double> sorted = m_lateMs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t r = std::size_t(std::ceil(q * double(sorted.size())));
    return sorted[std::min(sorted.size() - 1, r == 0 ? 0 : r - 1)];
  }

  void Print(const char* clock, const char* load) const {
    if (m_lateMs.empty()) return;
    std::printf("%s load=%s period_ms=%lld ticks=%zu p50_ms=%.2f p90_ms=%.2f p99_ms=%.2f "
                "p999_ms=%.2f max_ms=%.2f drift_ms=%.2f\n",
                clock, load, static_cast<long long>(m_period.count()), m_lateMs.size(),
                Rank(0.50), Rank(0.90), Rank(0.99), Rank(0.999), Rank(1.0), m_lateMs.back());
    std::fflush(stdout);
  }

 private:
  Clock::time_point m_start;
  std::chrono::milliseconds m_period;
  int m_ticks;
  std::vector<double> m_lateMs;
};

// Stands in for the view: handles the tick message on the main thread.
class TickView : public QObject {
 public:
  platform::MmTimerApi* timer = nullptr;
  unsigned timerId = 0;
  Series* series = nullptr;

  bool event(QEvent* e) override {
    if (e->type() != platform::WindowMessageEvent::kType) return QObject::event(e);
    const auto now = Clock::now();
    auto* msg = static_cast<platform::WindowMessageEvent*>(e);
    if (msg->message() != platform::WM_ENABLE || !series || series->done()) return true;
    if (series->Take(now)) {
      timer->timeKillEvent(timerId);
      timerId = 0;
    }
    return true;
  }
};

// The UI thread's lateness of a clock's ticks: its 99.9th percentile, and the share of
// the ticks later than the lookahead takes in.
struct UiLateness {
  double p999Ms = 0;
  double shareBeyond = 0;
};

UiLateness RunPeriod(int periodMs, int ticks, platform::MmTimerApi& mmTimer, const char* load) {
  const std::chrono::milliseconds period(periodMs);
  QEventLoop loop;

  TickView view;
  view.timer = &mmTimer;
  const auto kanoraStart = Clock::now();
  Series kanora(kanoraStart, period, ticks);
  view.series = &kanora;
  g_callbackTimes.clear();
  g_callbackTimes.reserve(std::size_t(ticks) + 16);
  mmTimer.timeBeginPeriod(unsigned(periodMs));
  view.timerId = mmTimer.timeSetEvent(unsigned(periodMs), unsigned(periodMs), &RecordingTimeProc,
                                      reinterpret_cast<std::uintptr_t>(&view),
                                      platform::TIME_PERIODIC);
  if (view.timerId == 0) {
    std::fprintf(stderr, "tick_clock: timeSetEvent failed\n");
    return {};
  }

  // Half a period out of phase, so that the two never fall due together and neither
  // waits for the other's handler.
  QTimer qtimer;
  qtimer.setTimerType(Qt::PreciseTimer);
  qtimer.setInterval(periodMs);
  std::this_thread::sleep_until(kanoraStart + period / 2);
  const auto qtimerStart = Clock::now();
  Series precise(qtimerStart, period, ticks);
  QObject::connect(&qtimer, &QTimer::timeout, &loop, [&] {
    if (precise.Take(Clock::now())) qtimer.stop();
  });
  qtimer.start();

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (kanora.done() && precise.done()) loop.quit();
  });
  poll.start(50);
  loop.exec();
  mmTimer.timeEndPeriod(unsigned(periodMs));

  kanora.Print("kanora", load);
  precise.Print("qtimer", load);
  Series woke(kanoraStart, period, int(g_callbackTimes.size()));
  for (auto at : g_callbackTimes) woke.Take(at);
  const UiLateness ui{kanora.Rank(0.999),
                      kanora.ShareLaterThan(double(platform::BuiltinSynth::kUiLateness.count()))};
  if (g_callbackTimes.empty()) return ui;
  const Series handling = kanora.After(woke);
  woke.Print("kanora.deadline_to_timer_wake", load);
  handling.Print("kanora.timer_wake_to_ui_handling", load);
  std::printf("kanora load=%s period_ms=%d p99_dominated_by=%s\n", load, periodMs,
              woke.Rank(0.99) >= handling.Rank(0.99) ? "timer_wake" : "ui_handling");
  std::fflush(stdout);
  return ui;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int ticks = 3000;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("ticks=", 0) == 0) ticks = std::max(100, std::atoi(argv[i] + 6));
  g_timeProc = FindTimeProc();
  auto mmTimer = platform::CreateSystemTimer();

  UiLateness ui[2];
  for (int busy : {0, 1}) {
    // Two processes spinning, as on a loaded two-core desktop.
    const benchload::BusyLoad load(busy ? 2 : 0);
    ui[busy] = RunPeriod(37, ticks, *mmTimer, load.name());
    RunPeriod(125, ticks / 10, *mmTimer, load.name());
  }
  using platform::BuiltinSynth;
  const double uiLatenessMs = double(BuiltinSynth::kUiLateness.count());
  for (int busy : {0, 1})
    std::printf("tick_clock ui_lateness load=%s p999_ms=%.2f later_than_%.0f_ms=%.4f\n",
                busy ? "busy" : "idle", ui[busy].p999Ms, uiLatenessMs, ui[busy].shareBeyond);
  std::printf("tick_clock lookahead ui_lateness_ms=%.0f period_frames=%d rate=%d lookahead_ms=%.2f "
              "covers_busy_p999=%s\n",
              uiLatenessMs, BuiltinSynth::kPeriodFrames, BuiltinSynth::kSampleRate,
              uiLatenessMs + BuiltinSynth::kPeriodFrames * 1000.0 / BuiltinSynth::kSampleRate,
              ui[1].p999Ms <= uiLatenessMs ? "yes" : "no");
  return 0;
}

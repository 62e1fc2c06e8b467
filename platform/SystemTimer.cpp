// The multimedia timer on Linux: one thread per timer, sleeping to absolute deadlines on
// CLOCK_MONOTONIC. The delay is the period, and tick n is due at
// start + (n + 1) × period, computed from the start and never from the previous wake-up:
// lateness of one tick does not carry over to the next and the clock cannot drift.
//
// The sleep is a timed wait on a condition variable bound to CLOCK_MONOTONIC with an
// absolute deadline (the same kernel timer as clock_nanosleep with TIMER_ABSTIME), so
// that timeKillEvent can wake a sleeping timer at once instead of waiting out a period
// of up to a quarter second on the UI thread.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MmTimer.h"

namespace platform {
namespace {

// Result of timeKillEvent for an id that names no timer.
constexpr unsigned MMSYSERR_INVALPARAM = 11;
// Asks to run the callback synchronously with the kill; ours always are.
constexpr unsigned TIME_KILL_SYNCHRONOUS = 0x100;
// The range of delays timeSetEvent accepts; others are refused.
constexpr unsigned kMinDelayMs = 1;
constexpr unsigned kMaxDelayMs = 1000000;
// A thread held up for longer than this (a suspended machine, a debugger) resumes on
// the next due tick instead of delivering every tick it missed in one burst.
constexpr std::int64_t kMaxCatchUpNs = 1'000'000'000;

constexpr std::int64_t kNsPerSec = 1'000'000'000;

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

timespec ToTimespec(std::int64_t ns) {
  return timespec{time_t(ns / kNsPerSec), long(ns % kNsPerSec)};
}

// The due time of the tick whose callback this thread runs; 0 outside a callback.
thread_local std::int64_t t_callbackDueNs = 0;

// Ids are unique within the process, across every timer object, so a stale id kept by
// a caller can never kill a timer started later.
std::atomic<unsigned> g_lastTimerId{0};

unsigned NextTimerId() {
  unsigned id;
  do {
    id = g_lastTimerId.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (id == 0);
  return id;
}

// Ticks drive the sound, so the timer thread asks for the highest priority the
// system allows it (real-time scheduling, else a higher nice level); an ordinary user
// usually gets neither, and the timer then runs at normal priority.
void RaiseTimerThreadPriority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
    (void)setpriority(PRIO_PROCESS, unsigned(gettid()), -10);
  // The default timer slack of 50 µs would be added to every wake-up.
  (void)prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

// One timer: its thread and what the thread shares with the killer.
struct TimerThread {
  unsigned id = 0;
  std::int64_t firstDueNs = 0;
  std::int64_t periodNs = 0;
  bool periodic = false;
  LPTIMECALLBACK callback = nullptr;
  std::uintptr_t user = 0;

  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake{};
  bool stop = false;               // guarded by mutex
  std::atomic<bool> done{false};   // the thread has left its loop
  std::thread thread;

  TimerThread() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&wake, &attr);
    pthread_condattr_destroy(&attr);
  }
  ~TimerThread() {
    pthread_cond_destroy(&wake);
    pthread_mutex_destroy(&mutex);
  }
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  void RequestStop() {
    pthread_mutex_lock(&mutex);
    stop = true;
    pthread_cond_signal(&wake);
    pthread_mutex_unlock(&mutex);
  }

  // Sleeps until the deadline or a stop request; true when the deadline was reached.
  bool SleepUntil(std::int64_t dueNs) {
    const timespec due = ToTimespec(dueNs);
    pthread_mutex_lock(&mutex);
    while (!stop) {
      int rc = pthread_cond_timedwait(&wake, &mutex, &due);
      // A wake-up may come a hair early or spuriously; only the clock decides.
      if ((rc == ETIMEDOUT || rc == 0) && MonotonicNs() >= dueNs) break;
      if (rc != 0 && rc != ETIMEDOUT && rc != EINTR) {
        stop = true;  // cannot wait: end the timer rather than spin
      }
    }
    bool reached = !stop;
    pthread_mutex_unlock(&mutex);
    return reached;
  }

  void Run() {
    RaiseTimerThreadPriority();
    std::int64_t due = firstDueNs;
    while (SleepUntil(due)) {
      {
        const TimerCallbackDue published{std::chrono::steady_clock::time_point(
            std::chrono::nanoseconds(due))};
        callback(id, 0, user, 0, 0);
      }
      if (!periodic) break;
      due += periodNs;
      const std::int64_t behind = MonotonicNs() - due;
      if (behind > kMaxCatchUpNs) due += (behind / periodNs + 1) * periodNs;
    }
    done.store(true, std::memory_order_release);
  }
};

class SystemTimer final : public MmTimerApi {
 public:
  // No thread of this object runs on once it is gone; only a timer destroyed from its
  // own callback has to be left to finish that callback by itself.
  ~SystemTimer() override {
    std::map<unsigned, std::shared_ptr<TimerThread>> timers;
    std::vector<std::shared_ptr<TimerThread>> stopping;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      timers.swap(m_timers);
      stopping.swap(m_stopping);
    }
    for (auto& [id, timer] : timers) stopping.push_back(timer);
    for (auto& timer : stopping) {
      timer->RequestStop();
      if (!timer->thread.joinable()) continue;
      if (timer->thread.get_id() == std::this_thread::get_id())
        timer->thread.detach();
      else
        timer->thread.join();
    }
  }

  unsigned timeBeginPeriod(unsigned periodMs) override {
    // Deadlines are kept to the microsecond whatever resolution is asked for.
    return periodMs == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
  }
  unsigned timeEndPeriod(unsigned periodMs) override {
    return periodMs == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
  }

  unsigned timeSetEvent(unsigned delayMs, unsigned /*resolutionMs*/, LPTIMECALLBACK callback,
                        std::uintptr_t user, unsigned flags) override {
    if (!callback || delayMs < kMinDelayMs || delayMs > kMaxDelayMs) return 0;
    // Other flags ask for an event object to be signalled instead of a callback.
    if ((flags & ~(TIME_PERIODIC | TIME_KILL_SYNCHRONOUS)) != 0) return 0;

    auto timer = std::make_shared<TimerThread>();
    timer->id = NextTimerId();
    timer->periodNs = std::int64_t(delayMs) * 1'000'000;
    timer->periodic = (flags & TIME_PERIODIC) != 0;
    timer->callback = callback;
    timer->user = user;

    std::lock_guard<std::mutex> lock(m_mutex);
    ReapEndedThreads();
    // Started under the lock, so that a first callback killing its own timer finds it.
    timer->firstDueNs = MonotonicNs() + timer->periodNs;
    try {
      // The thread holds a reference of its own, for the case where its record here is
      // destroyed while its callback still runs.
      timer->thread = std::thread([timer] { timer->Run(); });
    } catch (...) {
      return 0;
    }
    m_timers.emplace(timer->id, timer);
    return timer->id;
  }

  unsigned timeKillEvent(unsigned timerId) override {
    std::shared_ptr<TimerThread> timer;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ReapEndedThreads();
      auto it = m_timers.find(timerId);
      if (it == m_timers.end()) return MMSYSERR_INVALPARAM;
      timer = it->second;
      m_timers.erase(it);
    }
    timer->RequestStop();
    if (!timer->thread.joinable()) return TIMERR_NOERROR;  // a one-shot already reaped
    if (timer->thread.get_id() == std::this_thread::get_id()) {
      // Killed from its own callback: the thread cannot wait for itself. It ends when
      // the callback returns and is joined later.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping.push_back(std::move(timer));
    } else {
      // Joined outside the lock, so that the callback being waited for may itself
      // start or kill timers.
      timer->thread.join();
    }
    return TIMERR_NOERROR;
  }

 private:
  // Joins threads that have left their loop: one-shot timers that have fired (which keep
  // their id until killed, so that timeKillEvent still finds them) and timers killed from their own callback.
  // Such a join costs nothing. Called with m_mutex held.
  void ReapEndedThreads() {
    auto ended = [](const std::shared_ptr<TimerThread>& timer) {
      return timer->done.load(std::memory_order_acquire) && timer->thread.joinable() &&
             timer->thread.get_id() != std::this_thread::get_id();
    };
    for (auto& [id, timer] : m_timers)
      if (ended(timer)) timer->thread.join();
    for (auto it = m_stopping.begin(); it != m_stopping.end();) {
      if (ended(*it)) {
        (*it)->thread.join();
        it = m_stopping.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex m_mutex;
  std::map<unsigned, std::shared_ptr<TimerThread>> m_timers;     // by id, until killed
  std::vector<std::shared_ptr<TimerThread>> m_stopping;  // killed by their own callback
};

}  // namespace

std::unique_ptr<MmTimerApi> CreateSystemTimer() { return std::make_unique<SystemTimer>(); }

TimerCallbackDue::TimerCallbackDue(std::chrono::steady_clock::time_point due)
    : m_previous(t_callbackDueNs) {
  t_callbackDueNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
}

TimerCallbackDue::~TimerCallbackDue() { t_callbackDueNs = m_previous; }

}  // namespace platform

extern "C" __attribute__((visibility("default"))) std::int64_t KanoraTimerCallbackDueNs() {
  return platform::t_callbackDueNs;
}

// The real multimedia timer against the real clock. Bounds on lateness are generous:
// these tests check behaviour (order, count, never early, nothing after kill), not speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/MmTimer.h"

extern "C" std::int64_t KanoraTimerCallbackDueNs();

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::MmTimerApi;
using platform::TIME_ONESHOT;
using platform::TIME_PERIODIC;
using platform::TIMERR_NOERROR;

namespace {

// Collects the callbacks of one timer. The timer passes a pointer to it as user data.
struct Recorder {
  struct Call {
    Clock::time_point at;
    unsigned id, msg;
    std::uintptr_t user, dw1, dw2;
  };

  // Optional behaviour inside the callback.
  MmTimerApi* api = nullptr;
  int killOnCall = 0;                      // kill the own timer on this call (1-based)
  std::atomic<unsigned> killResult{~0u};
  int startOneShotOnCall = 0;              // start a one-shot timer on this call
  Recorder* oneShotRecorder = nullptr;
  std::atomic<unsigned> oneShotId{0};
  std::chrono::milliseconds sleepOnFirstCall{0};
  std::atomic<bool> firstCallEntered{false};
  std::atomic<bool> firstCallFinished{false};

  static void Callback(unsigned id, unsigned msg, std::uintptr_t user, std::uintptr_t dw1,
                       std::uintptr_t dw2) {
    auto* self = reinterpret_cast<Recorder*>(user);
    self->OnCall({Clock::now(), id, msg, user, dw1, dw2});
  }

  void OnCall(const Call& call) {
    int n;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back(call);
      n = int(m_calls.size());
    }
    if (n == 1 && sleepOnFirstCall.count() > 0) {
      firstCallEntered = true;
      std::this_thread::sleep_for(sleepOnFirstCall);
      firstCallFinished = true;
    }
    if (n == startOneShotOnCall)
      oneShotId = api->timeSetEvent(10, 10, &Recorder::Callback,
                                    reinterpret_cast<std::uintptr_t>(oneShotRecorder),
                                    TIME_ONESHOT);
    if (n == killOnCall) killResult = api->timeKillEvent(call.id);
    m_changed.notify_all();
  }

  std::uintptr_t user() { return reinterpret_cast<std::uintptr_t>(this); }

  bool WaitForCalls(std::size_t n, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_calls.size() >= n; });
  }

  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  std::size_t count() { return calls().size(); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Call> m_calls;
};

TEST(SystemTimer, PeriodicTicksArriveOnePeriodApartAndNeverEarly) {
  constexpr auto period = 20ms;
  constexpr std::size_t ticks = 15;
  Recorder rec;
  auto api = platform::CreateSystemTimer();

  const auto start = Clock::now();
  unsigned id = api->timeSetEvent(20, 20, &Recorder::Callback, rec.user(), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(rec.WaitForCalls(ticks));
  EXPECT_EQ(api->timeKillEvent(id), TIMERR_NOERROR);

  auto calls = rec.calls();
  ASSERT_GE(calls.size(), ticks);
  // Tick n is due at start + (n + 1) periods: each arrives at or after its deadline.
  for (std::size_t n = 0; n < calls.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_GE(calls[n].at, start + (n + 1) * period);
    EXPECT_EQ(calls[n].id, id);
    EXPECT_EQ(calls[n].msg, 0u);
    EXPECT_EQ(calls[n].user, rec.user());
    EXPECT_EQ(calls[n].dw1, 0u);
    EXPECT_EQ(calls[n].dw2, 0u);
  }
  // The first tick comes about one period after the start, not at once.
  EXPECT_LT(calls[0].at, start + period + 1s);

  // Typical spacing is one period (the median resists a stall on a busy machine).
  std::vector<Clock::duration> gaps;
  for (std::size_t n = 1; n < calls.size(); ++n) gaps.push_back(calls[n].at - calls[n - 1].at);
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  auto median = gaps[gaps.size() / 2];
  EXPECT_GT(median, period / 2);
  EXPECT_LT(median, period * 3 / 2);
}

// The due time each callback publishes, and when it ran. The first callback holds the
// timer's thread for `stall`, as a stalled thread would be held.
struct DueRecorder {
  std::chrono::milliseconds stall{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::int64_t, Clock::time_point>> calls;  // due (ns), ran at

  static void Callback(unsigned, unsigned, std::uintptr_t user, std::uintptr_t, std::uintptr_t) {
    auto* self = reinterpret_cast<DueRecorder*>(user);
    std::size_t n;
    {
      std::lock_guard lock(self->mutex);
      self->calls.emplace_back(KanoraTimerCallbackDueNs(), Clock::now());
      n = self->calls.size();
    }
    if (n == 1) std::this_thread::sleep_for(self->stall);
    self->changed.notify_all();
  }
  bool WaitForCalls(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return calls.size() >= n; });
  }
};

// After its thread stood still, the timer delivers the ticks it owes in one burst, each
// with its own deadline, so that whoever handles them knows which were missed; after a
// stall of more than a second (a suspended machine) it goes on from the next deadline.
TEST(SystemTimer, AfterAStallTheOwedTicksComeWithTheirOwnDeadlinesOrAreSkipped) {
  constexpr auto period = 50ms;
  const std::int64_t periodNs = std::chrono::nanoseconds(period).count();
  for (const auto stall : {400ms, 1300ms}) {
    SCOPED_TRACE(stall.count());
    DueRecorder rec;
    rec.stall = stall;
    auto api = platform::CreateSystemTimer();
    const unsigned id = api->timeSetEvent(50, 50, &DueRecorder::Callback,
                                          reinterpret_cast<std::uintptr_t>(&rec), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(rec.WaitForCalls(8));
    api->timeKillEvent(id);
    std::lock_guard lock(rec.mutex);
    const std::int64_t first = rec.calls[0].first;
    ASSERT_NE(first, 0);
    if (stall < 1s) {
      // Every deadline once, in order; those that passed during the stall come after
      // the next one was due.
      for (std::size_t n = 1; n < rec.calls.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(rec.calls[n].first - first, std::int64_t(n) * periodNs);
        const auto due = Clock::time_point(std::chrono::nanoseconds(rec.calls[n].first));
        if (n <= 6) EXPECT_GE(rec.calls[n].second - due, period) << "handled late: missed";
      }
    } else {
      // The deadlines of the stall are skipped; the next lies after it, on the grid.
      const std::int64_t gap = rec.calls[1].first - first;
      EXPECT_GE(gap, std::chrono::nanoseconds(stall).count());
      EXPECT_EQ(gap % periodNs, 0);
      for (std::size_t n = 2; n < rec.calls.size(); ++n)
        EXPECT_EQ(rec.calls[n].first - rec.calls[n - 1].first, periodNs);
    }
  }
}

TEST(SystemTimer, NoCallbackAfterKillReturns) {
  Recorder rec;
  auto api = platform::CreateSystemTimer();
  unsigned id = api->timeSetEvent(10, 10, &Recorder::Callback, rec.user(), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(rec.WaitForCalls(3));
  ASSERT_EQ(api->timeKillEvent(id), TIMERR_NOERROR);
  const auto afterKill = rec.count();
  std::this_thread::sleep_for(100ms);  // ten periods
  EXPECT_EQ(rec.count(), afterKill);
  // The id is gone: a second kill reports it.
  EXPECT_NE(api->timeKillEvent(id), TIMERR_NOERROR);
}

TEST(SystemTimer, KillWaitsForARunningCallback) {
  Recorder rec;
  rec.sleepOnFirstCall = 200ms;
  auto api = platform::CreateSystemTimer();
  unsigned id = api->timeSetEvent(10, 10, &Recorder::Callback, rec.user(), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  while (!rec.firstCallEntered) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(api->timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_TRUE(rec.firstCallFinished);
  EXPECT_EQ(rec.count(), 1u);
}

TEST(SystemTimer, KillWakesASleepingTimerInsteadOfWaitingOutItsPeriod) {
  Recorder rec;
  auto api = platform::CreateSystemTimer();
  unsigned id = api->timeSetEvent(60000, 60000, &Recorder::Callback, rec.user(), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  std::this_thread::sleep_for(20ms);  // let the thread go to sleep
  const auto before = Clock::now();
  ASSERT_EQ(api->timeKillEvent(id), TIMERR_NOERROR);
  // A minute's period: a kill that waited for the deadline would take that long.
  EXPECT_LT(Clock::now() - before, 10s);
  EXPECT_EQ(rec.count(), 0u);
}

TEST(SystemTimer, CallbackMayStartTimersAndKillItsOwn) {
  Recorder rec, oneShot;
  auto api = platform::CreateSystemTimer();
  rec.api = api.get();
  rec.killOnCall = 3;
  rec.startOneShotOnCall = 3;
  rec.oneShotRecorder = &oneShot;
  unsigned id = api->timeSetEvent(10, 10, &Recorder::Callback, rec.user(), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(rec.WaitForCalls(3));
  ASSERT_TRUE(oneShot.WaitForCalls(1));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rec.count(), 3u);
  EXPECT_EQ(rec.killResult, TIMERR_NOERROR);
  EXPECT_EQ(oneShot.count(), 1u);
  EXPECT_NE(rec.oneShotId, 0u);
  EXPECT_NE(rec.oneShotId, id);
  // The own kill already took the id.
  EXPECT_NE(api->timeKillEvent(id), TIMERR_NOERROR);
}

TEST(SystemTimer, OneShotFiresOnceAfterItsDelay) {
  Recorder rec;
  auto api = platform::CreateSystemTimer();
  const auto start = Clock::now();
  unsigned id = api->timeSetEvent(20, 20, &Recorder::Callback, rec.user(), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(rec.WaitForCalls(1));
  std::this_thread::sleep_for(100ms);
  auto calls = rec.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_GE(calls[0].at, start + 20ms);
  // A fired one-shot keeps its id until killed.
  EXPECT_EQ(api->timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_NE(api->timeKillEvent(id), TIMERR_NOERROR);
}

TEST(SystemTimer, RefusedRequestsReturnZero) {
  Recorder rec;
  auto api = platform::CreateSystemTimer();
  struct Case {
    const char* what;
    unsigned delay;
    platform::LPTIMECALLBACK callback;
    unsigned flags;
  } cases[] = {
      {"no callback", 50, nullptr, TIME_PERIODIC},
      {"zero delay", 0, &Recorder::Callback, TIME_PERIODIC},
      {"delay over the maximum", 1000001, &Recorder::Callback, TIME_PERIODIC},
      {"event object instead of callback", 50, &Recorder::Callback, TIME_PERIODIC | 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(api->timeSetEvent(c.delay, c.delay, c.callback, rec.user(), c.flags), 0u);
  }
  EXPECT_NE(api->timeKillEvent(0), TIMERR_NOERROR);
  EXPECT_NE(api->timeKillEvent(123456789), TIMERR_NOERROR);
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(rec.count(), 0u);
}

TEST(SystemTimer, IdsAreNeverReusedWithinTheProcess) {
  Recorder rec;
  auto first = platform::CreateSystemTimer();
  auto second = platform::CreateSystemTimer();
  std::set<unsigned> seen;
  for (int round = 0; round < 5; ++round) {
    for (MmTimerApi* api : {first.get(), second.get()}) {
      unsigned id = api->timeSetEvent(1000, 1000, &Recorder::Callback, rec.user(), TIME_PERIODIC);
      ASSERT_NE(id, 0u);
      EXPECT_TRUE(seen.insert(id).second) << "id " << id << " handed out twice";
      EXPECT_EQ(api->timeKillEvent(id), TIMERR_NOERROR);
    }
  }
  // An id belongs to the object that made it.
  unsigned id = first->timeSetEvent(1000, 1000, &Recorder::Callback, rec.user(), TIME_PERIODIC);
  EXPECT_NE(second->timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_EQ(first->timeKillEvent(id), TIMERR_NOERROR);
}

TEST(SystemTimer, TimersRunSideBySideAndStopAlone) {
  Recorder a, b;
  auto api = platform::CreateSystemTimer();
  unsigned idA = api->timeSetEvent(10, 10, &Recorder::Callback, a.user(), TIME_PERIODIC);
  unsigned idB = api->timeSetEvent(15, 15, &Recorder::Callback, b.user(), TIME_PERIODIC);
  ASSERT_NE(idA, 0u);
  ASSERT_NE(idB, 0u);
  ASSERT_NE(idA, idB);
  ASSERT_TRUE(a.WaitForCalls(3));
  ASSERT_EQ(api->timeKillEvent(idA), TIMERR_NOERROR);
  const auto aAfterKill = a.count();
  const auto bAtKill = b.count();
  ASSERT_TRUE(b.WaitForCalls(bAtKill + 3));
  EXPECT_EQ(a.count(), aAfterKill);
  EXPECT_EQ(api->timeKillEvent(idB), TIMERR_NOERROR);
  for (auto& call : a.calls()) EXPECT_EQ(call.id, idA);
  for (auto& call : b.calls()) EXPECT_EQ(call.id, idB);
}

TEST(SystemTimer, DestroyingTheTimerStopsWhatRuns) {
  Recorder rec;
  auto api = platform::CreateSystemTimer();
  ASSERT_NE(api->timeSetEvent(10, 10, &Recorder::Callback, rec.user(), TIME_PERIODIC), 0u);
  ASSERT_TRUE(rec.WaitForCalls(2));
  api.reset();
  const auto afterDestroy = rec.count();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(rec.count(), afterDestroy);
}

TEST(SystemTimer, ResolutionRequestsSucceed) {
  auto api = platform::CreateSystemTimer();
  for (unsigned period : {37u, 62u, 125u, 230u}) {
    EXPECT_EQ(api->timeBeginPeriod(period), TIMERR_NOERROR);
    EXPECT_EQ(api->timeEndPeriod(period), TIMERR_NOERROR);
  }
}

}  // namespace

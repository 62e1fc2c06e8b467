#pragma once
// A multimedia timer fired by hand: records every call and runs the callback of a
// running timer only when the test says so, on the test's own thread.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/MmTimer.h"

class ManualTimer : public platform::MmTimerApi {
 public:
  struct SetCall {
    unsigned delayMs;
    unsigned resolutionMs;
    platform::LPTIMECALLBACK callback;
    std::uintptr_t user;
    unsigned flags;
    bool operator==(const SetCall&) const = default;
  };

  /// When set, timeSetEvent records the call and fails (returns 0).
  bool failSet = false;
  /// A scripted clock: when set, each firing publishes it as the due time of its tick,
  /// as the real timer does, and it then moves on by the timer's delay.
  std::optional<std::chrono::steady_clock::time_point> due;

  // What happened, in order.
  std::vector<unsigned> beginPeriods;  // timeBeginPeriod arguments
  std::vector<unsigned> endPeriods;    // timeEndPeriod arguments
  std::vector<SetCall> sets;           // every timeSetEvent call, failed ones too
  std::vector<unsigned> setResults;    // what each timeSetEvent call returned
  std::vector<unsigned> kills;         // timeKillEvent arguments

  /// Result of timeKillEvent for an id that names no running timer.
  static constexpr unsigned kInvalidParam = 11;

  unsigned timeBeginPeriod(unsigned periodMs) override {
    beginPeriods.push_back(periodMs);
    return platform::TIMERR_NOERROR;
  }
  unsigned timeEndPeriod(unsigned periodMs) override {
    endPeriods.push_back(periodMs);
    return platform::TIMERR_NOERROR;
  }
  unsigned timeSetEvent(unsigned delayMs, unsigned resolutionMs,
                        platform::LPTIMECALLBACK callback, std::uintptr_t user,
                        unsigned flags) override {
    SetCall call{delayMs, resolutionMs, callback, user, flags};
    sets.push_back(call);
    unsigned id = 0;
    if (!failSet && callback && delayMs > 0) {
      id = ++m_lastId;
      m_running.emplace(id, call);
    }
    setResults.push_back(id);
    return id;
  }
  unsigned timeKillEvent(unsigned timerId) override {
    kills.push_back(timerId);
    return m_running.erase(timerId) ? platform::TIMERR_NOERROR : kInvalidParam;
  }

  /// True while a timer runs: set and neither killed nor, for a one-shot, fired.
  bool running() const { return !m_running.empty(); }
  /// Id of the most recently started running timer, 0 when none runs.
  unsigned runningId() const { return m_running.empty() ? 0 : m_running.rbegin()->first; }

  /// Fires the most recently started running timer `times` times, as its thread would:
  /// callback(id, 0, user, 0, 0). Stops early when the timer is killed (also from within
  /// the callback) or a one-shot has fired. Returns how many callbacks ran.
  int fire(int times = 1) { return fireId(runningId(), times); }

  /// The same for the timer with the given id.
  int fireId(unsigned timerId, int times = 1) {
    int ran = 0;
    while (ran < times) {
      auto it = m_running.find(timerId);
      if (it == m_running.end()) break;
      SetCall call = it->second;  // the callback may kill the timer and erase the entry
      if (!(call.flags & platform::TIME_PERIODIC)) m_running.erase(it);
      if (due) {
        const platform::TimerCallbackDue published(*due);
        *due += std::chrono::milliseconds(call.delayMs);
        call.callback(timerId, 0, call.user, 0, 0);
      } else {
        call.callback(timerId, 0, call.user, 0, 0);
      }
      ++ran;
    }
    return ran;
  }

 private:
  unsigned m_lastId = 0;
  std::map<unsigned, SetCall> m_running;
};

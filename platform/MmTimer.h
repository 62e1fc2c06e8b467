#pragma once
// The periodic tick timer: start a periodic callback, kill it, ask for a resolution.
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

using LPTIMECALLBACK = void (*)(unsigned uTimerID, unsigned uMsg, std::uintptr_t dwUser,
                                std::uintptr_t dw1, std::uintptr_t dw2);

inline constexpr unsigned TIME_ONESHOT = 0;
inline constexpr unsigned TIME_PERIODIC = 1;
inline constexpr unsigned TIMERR_NOERROR = 0;
inline constexpr unsigned TIMERR_NOCANDO = 97;

/// @brief Multimedia timer functions. timeSetEvent returns 0 on failure. A killed
/// timer runs no callback after timeKillEvent returns.
class MmTimerApi {
 public:
  virtual ~MmTimerApi() = default;
  virtual unsigned timeBeginPeriod(unsigned periodMs) = 0;
  virtual unsigned timeEndPeriod(unsigned periodMs) = 0;
  virtual unsigned timeSetEvent(unsigned delayMs, unsigned resolutionMs,
                                LPTIMECALLBACK callback, std::uintptr_t user,
                                unsigned flags) = 0;
  virtual unsigned timeKillEvent(unsigned timerId) = 0;
};

/// The real timer: one thread per timer sleeping to absolute CLOCK_MONOTONIC deadlines.
std::unique_ptr<MmTimerApi> CreateSystemTimer();

/// @brief Publishes, for as long as it lives, the due time of the tick whose callback
/// the calling thread runs: a timer wraps each callback in one. The callback lives in a
/// library loaded at run time that cannot link against the program; it reads the time
/// through KanoraTimerCallbackDueNs, which the program exports (WindowMessage.h).
class TimerCallbackDue {
 public:
  explicit TimerCallbackDue(std::chrono::steady_clock::time_point due);
  ~TimerCallbackDue();
  TimerCallbackDue(const TimerCallbackDue&) = delete;
  TimerCallbackDue& operator=(const TimerCallbackDue&) = delete;

 private:
  std::int64_t m_previous;
};

}  // namespace platform

/// The due time published on the calling thread, in nanoseconds of the steady clock;
/// 0 when the thread runs no timer callback. Exported from every program that links the
/// timer, for the libraries it loads.
extern "C" std::int64_t KanoraTimerCallbackDueNs();

#pragma once
// PostMessageA: posts a window message to a Qt object's event queue. Header-only,
// so that KANORA.DLL needs nothing from the program but QtCore.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <chrono>
#include <cstdint>

// The due time of the timer tick whose callback runs on the calling thread, in
// nanoseconds of the steady clock, 0 outside a callback. Defined by the program's timer
// (platform/SystemTimer.cpp) and exported from the program; weak, so that a library
// loaded by a program without it still loads, and posts with the time of posting.
extern "C" __attribute__((weak, visibility("default"))) std::int64_t KanoraTimerCallbackDueNs();

namespace platform {

using HWND = QObject*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

inline constexpr unsigned WM_ENABLE = 10;

/// @brief A posted window message. Its event type is a fixed number, the same in the
/// program and in every library that posts to it. It carries its time, so that the
/// view can tell how late a tick is handled: for a message posted by a timer's callback, the due time of that tick.
class WindowMessageEvent : public QEvent {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 10);
  WindowMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam,
                     Clock::time_point time = Clock::now())
      : QEvent(kType), m_message(message), m_wParam(wParam), m_lParam(lParam), m_time(time) {}
  unsigned message() const { return m_message; }
  WPARAM wParam() const { return m_wParam; }
  LPARAM lParam() const { return m_lParam; }
  Clock::time_point time() const { return m_time; }

 private:
  unsigned m_message;
  WPARAM m_wParam;
  LPARAM m_lParam;
  Clock::time_point m_time;
};

/// The time a message posted now carries: the due time of the timer tick being
/// delivered on this thread, else the present.
inline WindowMessageEvent::Clock::time_point MessageTimeNow() {
  const std::int64_t dueNs = KanoraTimerCallbackDueNs ? KanoraTimerCallbackDueNs() : 0;
  if (dueNs != 0) return WindowMessageEvent::Clock::time_point(std::chrono::nanoseconds(dueNs));
  return WindowMessageEvent::Clock::now();
}

/// Queues the message for the object's thread; safe to call from any thread.
inline bool PostMessageA(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!window) return false;
  QCoreApplication::postEvent(window,
                              new WindowMessageEvent(message, wParam, lParam, MessageTimeNow()));
  return true;
}

}  // namespace platform

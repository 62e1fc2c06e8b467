#pragma once
// Posting a window message to a Qt object, the stand-in for PostMessageA. Header-only,
// so that KANORA.DLL needs nothing from the program but QtCore.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdint>

namespace platform {

using HWND = QObject*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

inline constexpr unsigned WM_ENABLE = 10;

/// @brief A posted window message. Its event type is a fixed number, the same in the
/// program and in every library that posts to it.
class WindowMessageEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 10);
  WindowMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam)
      : QEvent(kType), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
  unsigned message() const { return m_message; }
  WPARAM wParam() const { return m_wParam; }
  LPARAM lParam() const { return m_lParam; }

 private:
  unsigned m_message;
  WPARAM m_wParam;
  LPARAM m_lParam;
};

/// Queues the message for the object's thread; safe to call from any thread.
inline bool PostMessageA(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!window) return false;
  QCoreApplication::postEvent(window, new WindowMessageEvent(message, wParam, lParam));
  return true;
}

}  // namespace platform

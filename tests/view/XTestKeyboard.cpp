/*
 * Fakes input on an X server through the XTest extension. Open connects to a display and checks
 * that XTest is there. Key, MovePointer and Button then fake input, each event flushed at once,
 * and FocusWindow reads which window has the keyboard focus. Each of these calls needs the
 * connection that Open stored, cast back to a Display; Close drops it.
 */
#include "tests/view/XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

void XTestKeyboard::Close() {
  if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
  m_display = nullptr;
}

std::string XTestKeyboard::Open(const std::string& display) {
  auto* x = XOpenDisplay(display.c_str());
  if (!x) return "cannot connect to " + display;
  m_display = x;
  int event, error, major, minor;
  // When XTest is missing, the connection stays in m_display, so Close or the destructor still
  // closes it.
  if (!XTestQueryExtension(x, &event, &error, &major, &minor)) return "no XTest on " + display;
  return {};
}

void XTestKeyboard::Key(unsigned keycode, bool down) {
  auto* x = static_cast<Display*>(m_display);
  XTestFakeKeyEvent(x, keycode, down ? True : False, CurrentTime);
  // Flushing sends the fake event now instead of leaving it in Xlib's output buffer.
  XFlush(x);
}

void XTestKeyboard::MovePointer(int x, int y) {
  auto* d = static_cast<Display*>(m_display);
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);  // -1: the screen the pointer is on
  XFlush(d);
}

void XTestKeyboard::Button(unsigned button, bool down) {
  auto* d = static_cast<Display*>(m_display);
  XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
  XFlush(d);
}

unsigned long XTestKeyboard::FocusWindow() {
  auto* d = static_cast<Display*>(m_display);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus;
}

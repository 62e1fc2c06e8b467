#pragma once
// Keys pressed and released on an X server through XTest, as a keyboard would, and the
// pointer moved and its buttons pressed as a mouse would. Kept apart from the Qt code:
// Xlib's headers define names that Qt's use.
#include <string>

class XTestKeyboard {
 public:
  XTestKeyboard() = default;
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;
  ~XTestKeyboard() { Close(); }

  /// Connects to the display; an empty text when XTest is there, else what is missing.
  std::string Open(const std::string& display);
  /// Presses or releases the key at an XKB keycode.
  void Key(unsigned keycode, bool down);
  /// Moves the pointer to a point of the screen.
  void MovePointer(int x, int y);
  /// Presses or releases a mouse button (1 the left one).
  void Button(unsigned button, bool down);
  /// The window that has the keyboard focus; 0 or 1 (None, PointerRoot) while no
  /// window of a program has it.
  unsigned long FocusWindow();
  void Close();

 private:
  void* m_display = nullptr;
};

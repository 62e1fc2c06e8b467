#pragma once
// The platform services the view works through, apart from the view itself, so that
// the application object can hold them without the view's declaration.
#include <chrono>
#include <functional>

class QString;

namespace platform {
class MidiInApi;
class MidiOutApi;
class MmTimerApi;
class RegistryApi;
}  // namespace platform

/// The platform services the view works through; tests pass doubles.
struct ViewServices {
  platform::MidiOutApi* midi = nullptr;
  /// MIDI input (a keyboard played into the program); none: the program has none.
  platform::MidiInApi* midiIn = nullptr;
  platform::MmTimerApi* timer = nullptr;
  platform::RegistryApi* registry = nullptr;
  /// Opens a local file or web address in the user's browser (ShellExecuteA); false
  /// when nothing took it. When the program that took it fails after all (xdg-open
  /// finding no browser), `failed` is called later, on the UI thread.
  std::function<bool(const QString& fileOrUrl, std::function<void()> failed)> shellOpen;
  /// Ends the process (exit code); tests replace it.
  std::function<void(int code)> exitProcess;
  /// The steady clock, read when a key is captured; tests run the view on a clock of
  /// their own. Empty: std::chrono::steady_clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

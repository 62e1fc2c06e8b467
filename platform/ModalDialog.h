#pragma once
// The one way the program runs its own dialogs modally, and the seam through which
// tests drive them from inside their modal loop.
#include <functional>

class QDialog;

namespace platform {

/// Runs `dialog` modally; true when it was accepted (OK), false when it was rejected.
bool RunModal(QDialog& dialog);

/// Called with every dialog RunModal runs, once the dialog is shown and its modal loop
/// is running. A dialog still open when the hook returns is rejected, so a test that
/// leaves one open never waits on its loop. Empty in the program.
using ModalShownHook = std::function<void(QDialog&)>;

/// Installs the hook for the process; an empty one removes it. Returns the one it
/// replaces, so that a scoped installer can put it back.
ModalShownHook SetModalShownHook(ModalShownHook hook);

}  // namespace platform

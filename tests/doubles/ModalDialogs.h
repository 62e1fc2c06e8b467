#pragma once
// Drives the program's own dialogs from inside their modal loop, through the one seam
// every one of them is run by.
#include <QDialog>
#include <functional>
#include <utility>

#include "platform/ModalDialog.h"

/// While it lives, runs `drive` on every dialog of type Dialog the program shows
/// modally, and counts them. A dialog it leaves open, or one of another type, is
/// rejected once the hook returns, so a test never waits on a modal loop.
template <class Dialog>
class WhenShown {
 public:
  explicit WhenShown(std::function<void(Dialog&)> drive)
      : m_previous(platform::SetModalShownHook([this, drive = std::move(drive)](QDialog& shown) {
          if (auto* dialog = qobject_cast<Dialog*>(&shown)) {
            ++runs;
            drive(*dialog);
          }
        })) {}
  ~WhenShown() { platform::SetModalShownHook(std::move(m_previous)); }
  WhenShown(const WhenShown&) = delete;
  WhenShown& operator=(const WhenShown&) = delete;

  int runs = 0;

 private:
  platform::ModalShownHook m_previous;
};

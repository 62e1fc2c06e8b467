#include "platform/ModalDialog.h"

#include <QDialog>
#include <QTimer>
#include <utility>

namespace platform {

namespace {
ModalShownHook& InstalledHook() {
  static ModalShownHook hook;
  return hook;
}
}  // namespace

ModalShownHook SetModalShownHook(ModalShownHook hook) {
  return std::exchange(InstalledHook(), std::move(hook));
}

bool RunModal(QDialog& dialog) {
  if (InstalledHook()) {
    QTimer::singleShot(0, &dialog, [&dialog] {
      // A copy: the hook may install another one while it runs.
      const ModalShownHook hook = InstalledHook();
      if (hook) hook(dialog);
      if (dialog.isVisible()) dialog.reject();
    });
  }
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace platform

// The one seam the program's own dialogs are run by: the hook sees each dialog inside
// its modal loop, a dialog the hook leaves open is rejected, and a scoped hook puts
// back the one it replaced.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>

#include "platform/ModalDialog.h"
#include "tests/doubles/ModalDialogs.h"
#include "tests/doubles/QtApp.h"

TEST(ModalDialog, TheHookDrivesTheDialogAndOneLeftOpenIsRejected) {
  EnsureQApplication();
  struct Case {
    const char* what;
    std::function<void(QDialog&)> drive;
    bool accepted;
  };
  const Case cases[] = {
      {"accepted by the hook", [](QDialog& d) { d.accept(); }, true},
      {"rejected by the hook", [](QDialog& d) { d.reject(); }, false},
      {"left open by the hook", [](QDialog&) {}, false},
  };
  for (const Case& c : cases) {
    QDialog dialog;
    bool shownModally = false;
    WhenShown<QDialog> hook([&](QDialog& d) {
      EXPECT_EQ(&d, &dialog);
      shownModally = d.isVisible() && QApplication::activeModalWidget() == &d;
      c.drive(d);
    });
    EXPECT_EQ(platform::RunModal(dialog), c.accepted) << c.what;
    EXPECT_EQ(hook.runs, 1) << c.what;
    EXPECT_TRUE(shownModally) << c.what;
    EXPECT_FALSE(dialog.isVisible()) << c.what;
  }
}

TEST(ModalDialog, AScopedHookPutsBackTheOneItReplaced) {
  EnsureQApplication();
  WhenShown<QDialog> outer([](QDialog& d) { d.accept(); });
  {
    // Dialogs of another type are not its business: they are left to the guard.
    WhenShown<QMessageBox> inner([](QMessageBox& box) { box.accept(); });
    QDialog dialog;
    EXPECT_FALSE(platform::RunModal(dialog));
    EXPECT_EQ(outer.runs, 0);
  }
  QDialog dialog;
  EXPECT_TRUE(platform::RunModal(dialog));
  EXPECT_EQ(outer.runs, 1);
}

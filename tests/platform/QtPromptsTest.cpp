// The real prompts: QMessageBox answered with keys and the close button, QFileDialog
// with the program's filter, driven while they run modally on the offscreen platform.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <ostream>

#include "QtApp.h"
#include "QtPrompts.h"

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDYES;

// Runs `drive` on the modal widget once it is up. Should a box still be open long
// after, its first button is clicked, so that a fault ends the test instead of
// hanging it.
void WhenModal(std::function<void(QWidget*)> drive) {
  QTimer::singleShot(0, [drive] { drive(QApplication::activeModalWidget()); });
  QTimer::singleShot(10000, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      box->buttons().first()->click();
    else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      dialog->reject();
  });
}

// What Escape and the close button did to a box before a button answered it.
struct Dismissal {
  bool openAfterEscape = false;
  bool openAfterClose = false;
  bool openAfterWindowClose = false;
};

int AskAndDismiss(unsigned flags, QMessageBox::StandardButton answer, Dismissal& seen) {
  WhenModal([&seen, answer](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
    seen.openAfterEscape = box->isVisible();
    if (!box->isVisible()) return;
    box->close();
    seen.openAfterClose = box->isVisible();
    if (!box->isVisible()) return;
    box->windowHandle()->close();  // as the window manager's close button does
    seen.openAfterWindowClose = box->isVisible();
    if (!box->isVisible()) return;
    // Only a button answers: a key on it, as a click would.
    box->button(answer)->setFocus();
    QTest::keyClick(box->button(answer), Qt::Key_Space);
  });
  platform::QtPrompts prompts;
  return prompts.MessageBox(nullptr, QStringLiteral("現在のデータをファイル保存しますか？"),
                            QStringLiteral("Kanora"), flags);
}

TEST(QtPrompts, AYesNoQuestionIsAnsweredOnlyByItsButtons) {
  EnsureQApplication();
  const struct {
    QMessageBox::StandardButton button;
    int answer;
  } cases[] = {{QMessageBox::No, IDNO}, {QMessageBox::Yes, IDYES}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Dismissal seen;
    const int answer =
        AskAndDismiss(platform::MB_YESNO | platform::MB_ICONINFORMATION, c.button, seen);
    EXPECT_TRUE(seen.openAfterEscape);
    EXPECT_TRUE(seen.openAfterClose);
    EXPECT_TRUE(seen.openAfterWindowClose);
    EXPECT_EQ(answer, c.answer);
  }
}

TEST(QtPrompts, EscapeStillCancelsAYesNoCancelQuestion) {
  EnsureQApplication();
  Dismissal seen;
  const int answer = AskAndDismiss(platform::MB_YESNOCANCEL | platform::MB_ICONINFORMATION,
                                   QMessageBox::Yes, seen);
  EXPECT_FALSE(seen.openAfterEscape);
  EXPECT_EQ(answer, IDCANCEL);
}

TEST(QtPrompts, TheFileDialogsShowTheFilterNameOnceAndListOnlyItsFiles) {
  EnsureQApplication();
  QTemporaryDir folder;
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "save");
    QStringList shown, patterns, filters;
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return;
      filters = dialog->nameFilters();
      if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      if (auto* model = dialog->findChild<QFileSystemModel*>()) patterns = model->nameFilters();
      dialog->reject();
    });
    platform::FileDialogRequest request;
    request.open = open;
    request.title = QStringLiteral("着メロデータファイルの選択");
    request.filter = QStringLiteral("Text Files(*.txt)|*.txt||");
    request.startFolder = folder.path();
    platform::QtPrompts prompts;
    EXPECT_EQ(prompts.FileDialog(nullptr, request), std::nullopt);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Text Files(*.txt)")});
    EXPECT_EQ(filters, QStringList{QStringLiteral("Text Files(*.txt)")});
    EXPECT_EQ(patterns, QStringList{QStringLiteral("*.txt")});
  }
}

TEST(QtPrompts, FilterNamesWithoutTheirPatternsGetThemAdded) {
  EXPECT_EQ(platform::QtFilterFromMfc(QStringLiteral("Text Files(*.txt)|*.txt||")),
            QStringLiteral("Text Files(*.txt)"));
  EXPECT_EQ(platform::QtFilterFromMfc(QStringLiteral("Melodies|*.txt;*.mld|All(*.*)|*.*||")),
            QStringLiteral("Melodies (*.txt *.mld);;All(*.*)"));
  // Patterns in the name that are not the filter's own are only a name.
  EXPECT_EQ(platform::QtFilterFromMfc(QStringLiteral("Text(*.txt)|*.doc||")),
            QStringLiteral("Text(*.txt) (*.doc)"));
}

}  // namespace

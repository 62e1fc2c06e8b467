// The real prompts: QMessageBox answered with keys and the close button, QFileDialog
// with the program's filter, driven while they run modally on the offscreen platform.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <ostream>

#include "tests/doubles/QtApp.h"
#include "platform/Prompts.h"
#include "platform/QtPrompts.h"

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

// A failure's box keeps its text and folds the backend's details away below it; the
// details button neither answers the box nor keeps Escape from closing it.
TEST(QtPrompts, DetailsAreTheBoxsDetailedTextBelowAnUnchangedText) {
  EnsureQApplication();
  const QString text = QStringLiteral("使用できるドライバがありません。");
  const QString details = QStringLiteral("内蔵シンセサイザの音声出力を開けません:\njack: JACK サーバが動いていません");
  QString shownText, shownDetails;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool openAfterDetailsClick = false;
  int detailsButtons = 0;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    shownText = box->text();
    shownDetails = box->detailedText();
    icon = box->icon();
    buttons = box->standardButtons();
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::ActionRole) {  // "Show Details..."
        ++detailsButtons;
        b->click();
      }
    openAfterDetailsClick = box->isVisible();
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
  });
  platform::QtPrompts prompts;
  const int answer = prompts.MessageBoxWithDetails(nullptr, text, QStringLiteral("Kanora"),
                                                   platform::MB_OK | platform::MB_ICONHAND, details);
  EXPECT_EQ(answer, platform::IDOK);
  EXPECT_EQ(shownText, text);
  EXPECT_EQ(shownDetails, details);
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(detailsButtons, 1);
  EXPECT_TRUE(openAfterDetailsClick);
}

// The log of an unattended run: each box on one line as before, its details on the
// lines after it, each indented with a TAB.
TEST(LoggingPrompts, DetailsFollowTheBoxLineIndentedAndPlainBoxesAreAsBefore) {
  EnsureQApplication();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("prompts.log"));
  const std::unique_ptr<platform::Prompts> logging = platform::CreateLoggingPrompts(path);
  platform::Prompts* previous = platform::InstallPrompts(logging.get());
  platform::AfxMessageBox(QStringLiteral("SoundFont として読み込めません: /x.sf2\n内蔵シンセサイザは使用できません。"),
                          platform::MB_OK | platform::MB_ICONHAND,
                          QStringLiteral("fluidsynth: Not a SoundFont file\nfluidsynth: Failed to load"));
  platform::AfxMessageBox(QStringLiteral("MIDI出力デバイスがありません。"), platform::MB_OK | platform::MB_ICONHAND,
                          QString());
  EXPECT_EQ(platform::MessageBoxA(QStringLiteral("現在のデータをファイル保存しますか？"),
                                  QStringLiteral("Kanora"), platform::MB_YESNO),
            IDYES);
  platform::InstallPrompts(previous);

  QFile log(path);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(log.readAll()).toStdString(),
            "Kanora\t16\tSoundFont として読み込めません: /x.sf2\\n内蔵シンセサイザは使用できません。\n"
            "\tfluidsynth: Not a SoundFont file\n"
            "\tfluidsynth: Failed to load\n"
            "Kanora\t16\tMIDI出力デバイスがありません。\n"
            "Kanora\t4\t現在のデータをファイル保存しますか？\n");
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

// The save dialog tells which file type the user left chosen, so that a name typed
// without an extension can be given that type's.
TEST(QtPrompts, TheSaveDialogTellsTheFilterLeftChosen) {
  EnsureQApplication();
  QTemporaryDir folder;
  for (int chosen : {0, 2}) {
    SCOPED_TRACE(chosen);
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return;
      dialog->selectNameFilter(dialog->nameFilters().at(chosen));
      dialog->selectFile(folder.filePath(QStringLiteral("song")));
      QMetaObject::invokeMethod(dialog, "accept");  // as the Save button does
    });
    platform::FileDialogRequest request;
    request.open = false;
    request.title = QStringLiteral("エクスポート先の選択");
    request.filter = QStringLiteral("MIDI(*.mid)|*.mid|RTTTL(*.rtttl)|*.rtttl|WAV(*.wav)|*.wav||");
    request.startFolder = folder.path();
    int filter = -1;
    request.chosenFilter = &filter;
    platform::QtPrompts prompts;
    EXPECT_EQ(prompts.FileDialog(nullptr, request), folder.filePath(QStringLiteral("song")));
    EXPECT_EQ(filter, chosen);
  }
}

TEST(QtPrompts, FilterNamesWithoutTheirPatternsGetThemAdded) {
  EXPECT_EQ(platform::QtFilterFromBarList(QStringLiteral("Text Files(*.txt)|*.txt||")),
            QStringLiteral("Text Files(*.txt)"));
  EXPECT_EQ(platform::QtFilterFromBarList(QStringLiteral("Melodies|*.txt;*.mld|All(*.*)|*.*||")),
            QStringLiteral("Melodies (*.txt *.mld);;All(*.*)"));
  // Patterns in the name that are not the filter's own are only a name.
  EXPECT_EQ(platform::QtFilterFromBarList(QStringLiteral("Text(*.txt)|*.doc||")),
            QStringLiteral("Text(*.txt) (*.doc)"));
}

}  // namespace

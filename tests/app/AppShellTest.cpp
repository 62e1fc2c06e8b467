// The application shell through the real CKanoraApp, CMainFrame and view, on doubles:
// the main window's placement and size, the menus, the accelerator table, the about
// box, the help commands, the command line, Japanese framework texts and shut-down.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/CAboutDlg.h"
#include "app/CKanoraApp.h"
#include "app/CMainFrame.h"
#include "view/CKanoraView.h"
#include "view/CommandIds.h"
#include "view/CommandTable.h"
#include "tests/support/Menus.h"
#include "tests/doubles/FakeMidiOut.h"
#include "tests/doubles/FakeRegistry.h"
#include "tests/doubles/ManualTimer.h"
#include "view/MenuCommands.h"
#include "platform/Modules.h"
#include "platform/WindowMessage.h"
#include "tests/doubles/QtApp.h"
#include "tests/doubles/ScriptedPrompts.h"

namespace {

// The program on doubles, started from the folder that holds KANORA.DLL.
struct Shell {
  // The doubles the program is given through `services`. Each test reads them back to see what the
  // program sent to the MIDI port, stored, asked the user or asked the shell to open.
  FakeMidiOut midi;
  ManualTimer timer;
  FakeRegistry registry;
  ScriptedPrompts prompts;
  // Every target passed to `shellOpen`, in order. Tests check its size to count requests and
  // `back()` for the latest one.
  std::vector<QString> opened;
  bool shellTakesIt = true;  // false: no browser takes what the shell is asked to open
  // Stays -1 until the program calls `exitProcess`. StartUp.MissingTimerLibraryEndsWithCodeOne
  // expects 1 here.
  int exitCode = -1;
  // Held by pointer so that UseCommandLine can build a new program object. The destructor resets
  // it before it clears the transport state.
  std::unique_ptr<CKanoraApp> app;
  // Taken by the member initializer, before the constructor body changes the current folder, so
  // that the destructor can put the folder back for the next test.
  QString previousFolder = QDir::currentPath();

  // Filled with pointers to this shell's members and handed to each CKanoraApp.
  // XdgOpenThatFindsNoBrowserIsReported changes `shellOpen` and then builds the program again with
  // UseCommandLine.
  ViewServices services;

  explicit Shell(QStringList commandLine = {}, const QString& folder = QStringLiteral(KANORA_DLL_DIR)) {
    EnsureQApplication();
    // Clears `g_transport` so that a previous test's folders, library or counts never reach this
    // one.
    ResetTransportState();
    // The program starts from `folder`. StartUp.MissingTimerLibraryEndsWithCodeOne passes an empty
    // folder to get the missing-library message.
    QDir::setCurrent(folder);
    services.midi = &midi;
    services.timer = &timer;
    services.registry = &registry;
    // Stands in for the desktop's opener. It records the target, ignores the callback, and returns
    // `shellTakesIt`, so false acts like a desktop with no browser.
    services.shellOpen = [this](const QString& target, const std::function<void()>&) {
      opened.push_back(target);
      return shellTakesIt;
    };
    // Records the code instead of ending the process, so the test binary keeps running.
    services.exitProcess = [this](int code) { exitCode = code; };
    std::vector<std::string> arguments;
    // Turned into bytes with QFile::encodeName, the local file-name encoding, so the program gets
    // the arguments as the system would pass them.
    for (const QString& argument : commandLine)
      arguments.push_back(QFile::encodeName(argument).toStdString());
    UseCommandLine(std::move(arguments));
  }
  /// The program as started with these arguments, as the system passes them.
  void UseCommandLine(std::vector<std::string> arguments) {
    // Assigning destroys the previous program object, but only after the new one has been built.
    app = std::make_unique<CKanoraApp>(services, std::move(arguments));
  }
  ~Shell() {
    // Closes a visible main window first, so the program shuts down while its object still exists.
    // Only then is the object released and the shared state and folder restored.
    if (frame() && frame()->isVisible()) frame()->close();
    app.reset();
    ResetTransportState();
    QDir::setCurrent(previousFolder);
  }

  bool Start() {
    // On a failed start there may be no frame, so it returns before touching one.
    if (!app->InitInstance()) return false;
    frame()->activateWindow();
    // The key tests need keyboard focus. This returns false if the window is not active before the
    // wait times out.
    return QTest::qWaitForWindowActive(frame());
  }
  // Null once `app` is reset or before a start creates a window. The other accessors below assume
  // a started program.
  CMainFrame* frame() const { return app ? app->mainFrame() : nullptr; }
  CKanoraView* view() const { return app->view(); }
  MenuCommands* commands() const { return frame()->commands(); }
  QAction* action(unsigned id) const { return commands()->action(id); }
};

using testsupport::Captions;

// Returns the submenu of the first item whose text equals `caption`. It returns null when no item
// matches or the item has no submenu.
QMenu* SubMenu(QMenu* menu, const QString& caption) {
  for (QAction* a : menu->actions())
    if (a->text() == caption) return a->menu();
  return nullptr;
}

}  // namespace

TEST(MainWindow, TopLeftFixedSizeAndHoldsTheDrawing) {
  Shell shell;
  ASSERT_TRUE(shell.Start());
  CMainFrame* frame = shell.frame();
  // `frameGeometry` includes the frame the platform draws, so this checks the outer corner, not
  // the client area.
  EXPECT_EQ(frame->frameGeometry().topLeft(), QPoint(0, 0));
  // Outer size, with whatever frame the platform draws around the window.
  EXPECT_EQ(frame->frameGeometry().size(), CMainFrame::kOuterSize);
  // Equal minimum and maximum sizes are how the window is kept at one size.
  EXPECT_EQ(frame->minimumSize(), frame->maximumSize()) << "not resizable";
  const Qt::WindowFlags flags = frame->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Kanora"));

  // The client area below the menu bar holds the drawing up to x 227 and y 428.
  CKanoraView* view = shell.view();
  // The view's origin in frame coordinates. Its y equals the menu bar height, so the drawing
  // starts right below the menu bar.
  const QPoint viewAt = view->mapTo(frame, QPoint(0, 0));
  EXPECT_EQ(viewAt, QPoint(0, frame->menuBar()->height()));
  // The drawing reaches x 227 and y 428 inclusive, so it needs at least 228 by 429 pixels (0
  // through 227 is 228 columns).
  EXPECT_GE(view->width(), 228);
  EXPECT_GE(view->height(), 429);
  EXPECT_LE(viewAt.y() + view->height(), frame->height());
  EXPECT_EQ(view->minimumSize(), view->maximumSize());

  // Painted at once: the etched outline's light bottom line at y 428 is there.
  EXPECT_EQ(QColor(view->surface().pixel(100, 428)), QColor(255, 255, 255));

  // Asking for another size or for maximizing changes nothing; minimizing works.
  frame->resize(400, 600);
  // Lets the resize request be handled before the size is read back.
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->frameGeometry().size(), CMainFrame::kOuterSize);
  frame->showMaximized();
  // Window-state changes go through the window manager, so the test gives it a moment before
  // checking.
  QTest::qWait(50);
  EXPECT_FALSE(frame->isMaximized());
  EXPECT_EQ(frame->frameGeometry().size(), CMainFrame::kOuterSize);
  frame->showMinimized();
  QTest::qWait(50);
  EXPECT_TRUE(frame->isMinimized());
}

TEST(MainWindow, MenusHaveTheirCaptionsAndMnemonics) {
  Shell shell;
  ASSERT_TRUE(shell.Start());
  QMenuBar* bar = shell.frame()->menuBar();
  QStringList titles;
  for (QAction* a : bar->actions()) titles << a->text();
  // Compared in order, so a reordered or renamed top-level menu fails here.
  EXPECT_EQ(titles, QStringList({"ﾌｧｲﾙ(&F)", "設定", "ﾍﾙﾌﾟ(&H)"}));

  MenuCommands* c = shell.commands();
  EXPECT_EQ(Captions(c->menu(0)),
            QStringList({"新規作成(&N)\tCtrl+N", "開く(&O)...\tCtrl+O", "", "上書き保存(&S)\tCtrl+S",
                         "名前を付けて保存(&A)...", "", "インポート(&I)...", "エクスポート(&E)...",
                         "", "終了(&X)"}));
  QMenu* settings = c->menu(1);
  EXPECT_EQ(Captions(settings),
            QStringList({"携帯機種", "", "キー表示", "キー配列", "オクターブ", "", "テンポ", "音量", "",
                         "音源＆楽器"}));
  EXPECT_EQ(Captions(SubMenu(settings, "携帯機種")),
            QStringList({"ドレミデータ", "", "P206シリーズ", "P207シリーズ", "", "Tシリーズ"}));
  EXPECT_EQ(Captions(SubMenu(settings, "キー表示")),
            QStringList({"ドレミ表示", "ＴＥＬ表示", "ＰＣキー表示"}));
  EXPECT_EQ(Captions(SubMenu(settings, "キー配列")),
            QStringList({"ド", "レ", "ミ", "ファ", "ソ", "ラ", "シ"}));
  EXPECT_EQ(Captions(SubMenu(settings, "オクターブ")), QStringList({"-1", "0", "+1"}));
  EXPECT_EQ(Captions(SubMenu(settings, "テンポ")),
            QStringList({"60", "75", "100", "120", "125", "150", "200"}));
  EXPECT_EQ(Captions(SubMenu(settings, "音量")), QStringList({"80", "100", "127"}));
  EXPECT_EQ(Captions(c->menu(2)),
            QStringList({"ヘルプ", "", "ﾊﾞｰｼﾞｮﾝ情報.", "", "Vestrel HomePageへ"}));
  // Items lead to their commands.
  EXPECT_EQ(c->action(ID_APP_ABOUT)->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報."));
  EXPECT_EQ(c->action(ID_FILE_SAVE_AS)->text(), QStringLiteral("名前を付けて保存(&A)..."));
  EXPECT_EQ(c->action(ID_HELP_HOMEPAGE)->text(), QStringLiteral("Vestrel HomePageへ"));
}

TEST(MainWindow, CheckMarksFollowTheStoredSettings) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stored;
    std::vector<unsigned> checked;
  } cases[] = {
      {"defaults", {}, {ID_TYPE_DOREMI, ID_VIEW_DOREMI, ID_KEY_DO, ID_OCTAVE_0, ID_TEMPO_120, ID_VOLUME_100}},
      {"stored",
       {{"tempo", "65"}, {"velocity", "127"}, {"keyset", "0"}, {"teltype", "2"}, {"key_start", "4"},
        {"oct", "2"}, {"uOtoId", "-1"}, {"InstId", "0"}, {"DLLPATH", ""}, {"DATAPATH", ""}},
       {ID_TYPE_P207, ID_VIEW_TEL, ID_KEY_SO, ID_OCTAVE_PLUS1, ID_TEMPO_60, ID_VOLUME_127}},
  };
  // The checkable items of each settings group. Every one is checked below, so a stray check mark
  // fails as surely as a missing one.
  std::vector<unsigned> all = RadioItems(RadioGroup::PhoneType);
  all.insert(all.end(),
             {ID_VIEW_DOREMI, ID_VIEW_TEL, ID_KEY_DO, ID_KEY_RE, ID_KEY_MI, ID_KEY_FA, ID_KEY_SO,
              ID_KEY_RA, ID_KEY_SI, ID_OCTAVE_MINUS1, ID_OCTAVE_0, ID_OCTAVE_PLUS1, ID_TEMPO_60,
              ID_TEMPO_75, ID_TEMPO_100, ID_TEMPO_120, ID_TEMPO_125, ID_TEMPO_150, ID_TEMPO_200,
              ID_VOLUME_80, ID_VOLUME_100, ID_VOLUME_127});
  for (const auto& c : cases) {
    Shell shell;
    // Set before Start, because the program reads the stored settings when it starts.
    for (const auto& [name, text] : c.stored) shell.registry.Set(name, text);
    ASSERT_TRUE(shell.Start()) << c.name;
    for (unsigned id : all) {
      // An item must be checked exactly when the case lists it. The stored case expects, for
      // instance, a stored tempo of 65 to check the 60 item, although 65 is not on the menu.
      const bool expected = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
      EXPECT_EQ(shell.commands()->IsChecked(id), expected) << c.name << ": command " << id;
    }
  }
}

TEST(MainWindow, EditAndPaneKeysDoNothingAndNeverReachTheKeypad) {
  Shell shell;
  ASSERT_TRUE(shell.Start());
  CKanoraView* view = shell.view();
  view->m_strSongText = "1234";
  view->m_strSongTitle = "title";
  // Cleared so that only the keys pressed below can count as sent messages.
  shell.midi.sent.clear();
  // The comma operator paints first and then copies, so `before` is the fully drawn surface.
  const QImage before = (view->UpdateWindow(), view->surface().copy());

  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_C, Qt::ControlModifier},      {Qt::Key_V, Qt::ControlModifier},
      {Qt::Key_X, Qt::ControlModifier},      {Qt::Key_Z, Qt::ControlModifier},
      {Qt::Key_F6, Qt::NoModifier},          {Qt::Key_F6, Qt::ShiftModifier},
      {Qt::Key_Backspace, Qt::AltModifier},  {Qt::Key_Delete, Qt::ShiftModifier},
      {Qt::Key_Insert, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier},
  };
  // Each click sends a press and a release to the view.
  for (const auto& [key, modifiers] : keys) QTest::keyClick(view, key, modifiers);
  view->UpdateWindow();
  EXPECT_TRUE(shell.midi.sent.empty()) << "no pad sounded";
  EXPECT_EQ(view->surface(), before) << "no pad drawn pressed, nothing else changed";
  EXPECT_EQ(view->m_strSongText, "1234");
  EXPECT_EQ(view->m_strSongTitle, "title");
  EXPECT_EQ(g_transport.eventCount, 0);
  EXPECT_TRUE(shell.prompts.boxes.empty());
  EXPECT_TRUE(shell.prompts.dialogs.empty());
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(shell.frame()->windowTitle(), QStringLiteral("Kanora"));

  // The same window does take its other keys: a pad key sounds, Ctrl+N runs New.
  QTest::keyClick(view, Qt::Key_7);
  EXPECT_FALSE(shell.midi.sent.empty());
  QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
  // The title changes to this only when New has run.
  EXPECT_EQ(shell.frame()->windowTitle(), QStringLiteral("Kanora - "));
}

TEST(MainWindow, AboutBox) {
  Shell shell;
  ASSERT_TRUE(shell.Start());
  bool seen = false;
  // `trigger` blocks while the modal box runs. A zero-delay timer fires inside the box's own event
  // loop, which is where the box can be inspected and closed.
  QTimer::singleShot(0, [&] {
    auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
    // A failed ASSERT here only leaves the lambda. `seen` then stays false, and the check after
    // `trigger` reports it.
    ASSERT_NE(about, nullptr);
    seen = true;
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Kanora:ﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* version = about->findChild<QLabel*>(QStringLiteral("version"));
    auto* notice = about->findChild<QLabel*>(QStringLiteral("notice"));
    auto* icon = about->findChild<QLabel*>(QStringLiteral("icon"));
    auto* ok = about->findChild<QPushButton*>(QStringLiteral("ok"));
    ASSERT_TRUE(version && notice && icon && ok);
    EXPECT_EQ(version->text(), QStringLiteral("Kanora Version " KANORA_PROJECT_VERSION));
    EXPECT_EQ(version->textFormat(), Qt::PlainText);
    EXPECT_FALSE(notice->text().isEmpty());
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(icon->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    // 217 x 55 dialog units; the OK button at the right, level with the version line.
    EXPECT_EQ(about->size(), QSize(326, 83));
    // The OK button lies wholly to the right of the version text.
    EXPECT_GT(ok->x(), version->geometry().right());
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  // Returns only after the lambda has clicked OK.
  shell.action(ID_APP_ABOUT)->trigger();
  EXPECT_TRUE(seen);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "OK closed it";
  // Escape closes it too.
  QTimer::singleShot(0, [] {
    // Does nothing if no modal widget is showing, so a box that never opened is caught by the
    // check below.
    if (QWidget* w = QApplication::activeModalWidget()) QTest::keyClick(w, Qt::Key_Escape);
  });
  shell.frame()->OnAppAbout();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(shell.midi.sent.empty());
}

TEST(MainWindow, HelpPagesBesideTheLibraryAndTheHomePage) {
  Shell shell;
  // Set before Start, because the program reads the home page address when it starts.
  shell.registry.Set("HomePage", "https://example.org/kanora/");
  ASSERT_TRUE(shell.Start());
  // Started from the build folder: the library and the help page copied by the build.
  const QString built = QString::fromStdString(g_transport.dllFolder) + "/help/index.htm";
  EXPECT_TRUE(QFile::exists(built)) << built.toStdString();
  shell.action(ID_HELP_CONTENTS)->trigger();
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened.back(), built);
  // The page names the version of the build it came with.
  QFile builtPage(built);
  ASSERT_TRUE(builtPage.open(QIODevice::ReadOnly));
  EXPECT_TRUE(builtPage.readAll().contains("Kanora Version " KANORA_PROJECT_VERSION "<"));

  // The folder as stored, joined without adding or removing a separator; the folder
  // holds its help page, as an installed one does.
  QTemporaryDir apps;
  ASSERT_TRUE(apps.isValid() && QDir(apps.path()).mkpath(QStringLiteral("help")));
  QFile page(apps.filePath(QStringLiteral("help/index.htm")));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.close();
  for (const auto& [folder, expected] :
       {std::pair<QString, QString>{apps.path(), apps.path() + "/help/index.htm"},
        {apps.path() + "/", apps.path() + "//help/index.htm"}}) {
    // Changed after start. The next command already uses it, so the help path is built from the
    // folder each time.
    g_transport.dllFolder = QFile::encodeName(folder).toStdString();
    shell.action(ID_HELP_CONTENTS)->trigger();
    EXPECT_EQ(shell.opened.back(), expected);
  }
  shell.action(ID_HELP_HOMEPAGE)->trigger();
  EXPECT_EQ(shell.opened.back(), QStringLiteral("https://example.org/kanora/"));

  // Both stay available while the transport runs.
  g_transport.metronome = 1;
  // Goes through the command dispatcher rather than the menu action.
  shell.commands()->Dispatch(ID_HELP_HOMEPAGE);
  // Five requests: the built help page, the two stored folders, the home page, and this dispatch.
  EXPECT_EQ(shell.opened.size(), 5u);
  // Set back so that this shell's shutdown sees a stopped transport.
  g_transport.metronome = 0;
}

// Where no browser is set up, or the help page is not where it belongs, a message names
// the file or the address, so that the user can open it by hand.
TEST(MainWindow, HelpThatCannotBeShownNamesTheFileOrTheAddress) {
  QTemporaryDir nowhere;
  ASSERT_TRUE(nowhere.isValid());
  const QString missing = nowhere.path() + QStringLiteral("/help/index.htm");
  struct Case {
    const char* what;
    unsigned command;
    bool shellTakesIt;
    bool helpThere;
    // The last case leaves the shell unasked because the missing file is found before any opener
    // is called.
    const char* message;  // what the box says before the place; null: no box
    bool shellAsked;
  } cases[] = {
      {"help shown", ID_HELP_CONTENTS, true, true, nullptr, true},
      {"home page shown", ID_HELP_HOMEPAGE, true, true, nullptr, true},
      {"no browser for the help", ID_HELP_CONTENTS, false, true,
       "ヘルプを表示できませんでした。\nブラウザで次の場所を開いてください。\n", true},
      {"no browser for the home page", ID_HELP_HOMEPAGE, false, true,
       "ホームページを表示できませんでした。\nブラウザで次の場所を開いてください。\n", true},
      {"help file missing", ID_HELP_CONTENTS, true, false, "ヘルプファイルが見つかりません。\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shell shell;
    shell.registry.Set("HomePage", "https://example.org/kanora/");
    ASSERT_TRUE(shell.Start());
    // Set after Start, so only the command under test sees a desktop without a browser.
    shell.shellTakesIt = c.shellTakesIt;
    // An empty temporary folder, so the help page is not found there.
    if (!c.helpThere) g_transport.dllFolder = QFile::encodeName(nowhere.path()).toStdString();
    // Computed after `dllFolder` may have changed, so the expected text names the folder actually
    // searched.
    const QString place = c.command == ID_HELP_HOMEPAGE
                              ? QStringLiteral("https://example.org/kanora/")
                              : QFile::decodeName(QByteArray::fromStdString(g_transport.dllFolder)) +
                                    QStringLiteral("/help/index.htm");
    shell.action(c.command)->trigger();
    EXPECT_EQ(shell.opened.size(), c.shellAsked ? 1u : 0u);
    if (!c.message) {
      EXPECT_TRUE(shell.prompts.boxes.empty()) << shell.prompts.texts().join('|').toStdString();
      continue;
    }
    ASSERT_EQ(shell.prompts.boxes.size(), 1u);
    // The box text is the case's message followed directly by the file path or the address.
    EXPECT_EQ(shell.prompts.boxes[0].text, QString::fromUtf8(c.message) + place);
    EXPECT_EQ(shell.prompts.boxes[0].caption, QStringLiteral("Kanora"));
    EXPECT_EQ(shell.prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONSTOP);
    if (!c.helpThere) {
      // Confirms that the path named in the box is the one in the empty folder.
      EXPECT_EQ(place, missing);
    }
  }
}

// On a desktop the pages go to xdg-open, which answers later than the command returns:
// one that finds no browser exits non-zero, and the message then names the page. The
// window never waits for it. A fake xdg-open on PATH logs what it is asked to open.
TEST(MainWindow, XdgOpenThatFindsNoBrowserIsReported) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString asked = bin.filePath(QStringLiteral("asked"));
  const QString done = bin.filePath(QStringLiteral("done"));
  const QByteArray path = qgetenv("PATH");
  // Puts the folder with the fake xdg-open ahead of the real PATH, so the program runs the fake.
  qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
  // Restores PATH when the test ends, even when an ASSERT returns early.
  struct RestorePath {
    QByteArray path;
    ~RestorePath() { qputenv("PATH", path); }
  } restore{path};

  struct Case {
    const char* what;
    unsigned command;
    int exitCode;
    const char* message;  // what the box says before the place; null: no box
  } cases[] = {
      {"no browser for the help", ID_HELP_CONTENTS, 3,
       "ヘルプを表示できませんでした。\nブラウザで次の場所を開いてください。\n"},
      {"no browser for the home page", ID_HELP_HOMEPAGE, 4,
       "ホームページを表示できませんでした。\nブラウザで次の場所を開いてください。\n"},
      {"the help shown", ID_HELP_CONTENTS, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(asked);
    QFile::remove(done);
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Writes each argument on its own line to `asked`, waits a second, creates `done`, then exits
    // with the case's code. The wait makes sure the command returns well before the opener
    // finishes.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\nsleep 1\n: > '%2'\nexit %3\n")
                     .arg(asked, done)
                     .arg(c.exitCode)
                     .toLocal8Bit());
    script.close();
    // The owner must be able to execute the script for the shell to run it.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    Shell shell;
    // With no `shellOpen` given, the rebuilt program uses its own opener, which runs xdg-open.
    shell.services.shellOpen = nullptr;  // the program's own: xdg-open
    shell.UseCommandLine({});
    shell.registry.Set("HomePage", "https://example.org/kanora/");
    ASSERT_TRUE(shell.Start());
    const QString help = QString::fromStdString(g_transport.dllFolder) + "/help/index.htm";
    const QString place =
        c.command == ID_HELP_HOMEPAGE ? QStringLiteral("https://example.org/kanora/") : help;
    shell.action(c.command)->trigger();
    EXPECT_TRUE(shell.prompts.boxes.empty()) << "the command does not wait for xdg-open";
    // Waits up to ten seconds for the fake to finish. The message can only follow its exit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(done); }, 10000)) << "xdg-open ran";
    QFile log(asked);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The help page is passed as a file URL, and the home page address as stored.
    EXPECT_EQ(QString::fromLocal8Bit(log.readAll()).trimmed(),
              c.command == ID_HELP_HOMEPAGE ? place : QUrl::fromLocalFile(help).toString());
    if (!c.message) {
      // Leaves time for a box that would come late, so a success that wrongly shows a message
      // still fails.
      QTest::qWait(300);
      EXPECT_TRUE(shell.prompts.boxes.empty()) << shell.prompts.texts().join('|').toStdString();
      continue;
    }
    // The box appears once the event loop handles the opener's exit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.prompts.boxes.empty(); }, 10000))
        << "no message after xdg-open failed";
    ASSERT_EQ(shell.prompts.boxes.size(), 1u);
    EXPECT_EQ(shell.prompts.boxes[0].text, QString::fromUtf8(c.message) + place);
    EXPECT_EQ(shell.prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONSTOP);
  }
}

// F1 opens the help, as ヘルプ does, also while the transport runs.
TEST(MainWindow, F1OpensTheHelp) {
  Shell shell;
  ASSERT_TRUE(shell.Start());
  const QString help = QString::fromStdString(g_transport.dllFolder) + "/help/index.htm";
  QTest::keyClick(shell.view(), Qt::Key_F1);
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened.back(), help);
  // F1 is still handled while the transport runs.
  g_transport.metronome = 1;
  QTest::keyClick(shell.view(), Qt::Key_F1);
  EXPECT_EQ(shell.opened.size(), 2u);
  g_transport.metronome = 0;
  // F1 is taken as the help key, not as a pad.
  EXPECT_TRUE(shell.midi.sent.empty()) << "F1 plays no pad";
}

TEST(MainWindow, FrameworkTextsAreJapanese) {
  Shell shell;
  ASSERT_TRUE(shell.Start());
  // A message box the test builds itself, after Start, shows its standard buttons in Japanese. So
  // the start changes the framework's texts for the whole application, not only for its own
  // dialogs.
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")));
  EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")));
  EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("キャンセル")));
}

TEST(StartUp, AFileOnTheCommandLineIsOpenedAsOpenOpensIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("melody.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three lines ending in CRLF: a title, a type line and the melody.
    f.write("title\r\n\x83\x5E\x83\x43\x83\x76\x81\x46T\r\n1234");
  }
  Shell shell({path});
  ASSERT_TRUE(shell.Start());
  EXPECT_TRUE(shell.prompts.boxes.empty()) << shell.prompts.texts().join('|').toStdString();
  EXPECT_EQ(shell.frame()->windowTitle(), QStringLiteral("Kanora - [melody.txt]"));
  EXPECT_EQ(shell.view()->m_strSongText, "1234");
  EXPECT_EQ(shell.view()->m_strSongTitle, "title");
  // The type line selects type 3, and the matching menu item is checked.
  EXPECT_EQ(shell.view()->m_nPhoneType, 3);
  EXPECT_TRUE(shell.commands()->IsChecked(ID_TYPE_T));
  EXPECT_GT(g_transport.eventCount, 0);
  // The path is kept as the bytes of its encoded name.
  EXPECT_EQ(shell.view()->m_strPathName, QFile::encodeName(path).toStdString());
  EXPECT_EQ(shell.view()->m_bModified, 0);
  // Opening the file makes its folder the folder used for data.
  EXPECT_EQ(g_transport.dataFolder, QFile::encodeName(dir.path()).toStdString());

  // Save goes to that file.
  shell.view()->m_bModified = 1;
  // The answer to the overwrite question that Save asks for a file that already has a name.
  shell.prompts.answers.push_back(platform::IDYES);
  shell.action(ID_FILE_SAVE)->trigger();
  EXPECT_EQ(shell.prompts.texts(), QStringList{path + QStringLiteral("\nに上書き保存しますか？")});
  EXPECT_EQ(shell.view()->m_bModified, 0);
}

TEST(StartUp, AFileWithoutATypeLineOnTheCommandLineIsReportedAndThePanelStartsEmpty) {
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second line is not a type line, so the file cannot be loaded.
    f.write("just notes\r\n1234");
  }
  Shell shell({path});
  ASSERT_TRUE(shell.Start());
  ASSERT_EQ(shell.prompts.boxes.size(), 1u);
  EXPECT_EQ(shell.prompts.boxes[0].text, QStringLiteral("携帯電話タイプが未指定のため読み込めません。"));
  EXPECT_EQ(shell.prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONSTOP);
  // The program still starts after the message, with an empty panel.
  EXPECT_TRUE(shell.frame()->isVisible());
  EXPECT_EQ(shell.frame()->windowTitle(), QStringLiteral("Kanora"));
  EXPECT_TRUE(shell.view()->m_strSongText.empty());
  EXPECT_TRUE(shell.view()->m_strSongTitle.empty());
  EXPECT_TRUE(shell.view()->m_strPathName.empty());
  EXPECT_EQ(g_transport.eventCount, 0);
  // A file that failed to load is not added to the recent files.
  EXPECT_TRUE(shell.view()->recentFiles().entries().empty()) << "not a melody file opened";
}

// A name that is not UTF-8, given relative to the folder the program starts in: the
// file it names is opened, and kept by its bytes.
TEST(StartUp, ANameOnTheCommandLineThatIsNotUtf8OpensItsFile) {
  QTemporaryDir dir;
  // Bytes that are not valid UTF-8, kept in a std::string so no conversion touches them.
  const std::string name = "caf\xE9\xFF.txt";
  const std::string path = QFile::encodeName(dir.path()).toStdString() + "/" + name;
  {
    const std::string bytes = "latin\r\n\x83\x5E\x83\x43\x83\x76\x81\x46T\r\n1234";
    // Written with fopen so that the name reaches the disk exactly as these bytes.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Relative to the folder the shell starts the program in.
  const std::string named =
      QFile::encodeName(QDir(QStringLiteral(KANORA_DLL_DIR)).relativeFilePath(dir.path()))
          .toStdString() + "/" + name;
  Shell shell;
  // The raw bytes go straight to the program, bypassing the QString conversion of the constructor.
  shell.UseCommandLine({named});
  ASSERT_TRUE(shell.Start());
  EXPECT_TRUE(shell.prompts.boxes.empty()) << shell.prompts.texts().join('|').toStdString();
  EXPECT_EQ(shell.view()->m_strSongTitle, "latin");
  EXPECT_EQ(shell.view()->m_strPathName, path);
  EXPECT_EQ(shell.view()->recentFiles().entries(), std::vector<std::string>{path});
  // The title shows the name decoded with QFile::decodeName.
  EXPECT_EQ(shell.frame()->windowTitle(),
            QStringLiteral("Kanora - [%1]").arg(QFile::decodeName(name.c_str())));
}

// The file the command line opened is a recent file: listed first, by its whole path
// however it was named, and opened from there as Open opens it.
TEST(StartUp, AFileOnTheCommandLineBecomesTheFirstRecentFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid() && QDir(dir.path()).mkpath("songs"));
  const QString path = dir.filePath("songs/melody.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("title\r\n\x83\x5E\x83\x43\x83\x76\x81\x46T\r\n1234");
  }
  // Named from the folder the program starts in, with ".." in the way.
  const QString named = QDir(QStringLiteral(KANORA_DLL_DIR)).relativeFilePath(path);
  // The path must actually climb with "..", or the test would not prove that the name is resolved.
  ASSERT_TRUE(named.startsWith(QStringLiteral(".."))) << named.toStdString();
  Shell shell({named});
  // A recent file stored earlier, which must move down to second place.
  shell.registry.Set("File1", "/elsewhere/older.txt");
  ASSERT_TRUE(shell.Start());
  EXPECT_EQ(shell.view()->recentFiles().entries(),
            (std::vector<std::string>{QFile::encodeName(path).toStdString(), "/elsewhere/older.txt"}));
  QStringList menu = Captions(shell.commands()->menu(0));
  EXPECT_TRUE(menu.contains(QStringLiteral("&1 melody.txt"))) << menu.join('|').toStdString();
  EXPECT_EQ(shell.view()->m_strSongText, "1234") << "the panel starts with the file's melody";
  // Clears the panel, so the melody and title checked next come from reopening the first recent
  // file.
  shell.view()->OnFileNew();
  shell.action(ID_FILE_MRU_FILE1)->trigger();
  EXPECT_EQ(shell.view()->m_strSongTitle, "title");
  EXPECT_EQ(shell.frame()->windowTitle(), QStringLiteral("Kanora - [melody.txt]"));
}

TEST(StartUp, AFileThatCannotBeOpenedEndsTheStart) {
  QTemporaryDir dir;
  Shell shell({dir.filePath("missing.txt")});
  // Called directly: InitInstance fails, and there is no window to activate.
  EXPECT_FALSE(shell.app->InitInstance());
  EXPECT_EQ(shell.frame(), nullptr) << "no main window";
  ASSERT_EQ(shell.prompts.boxes.size(), 1u);
  EXPECT_TRUE(shell.prompts.boxes[0].text.contains("missing.txt"));
  EXPECT_EQ(shell.prompts.boxes[0].caption, QStringLiteral("Kanora"));
  // The program's exit code is nonzero after a file that could not be opened.
  EXPECT_NE(shell.app->exitCode(), 0);
}

TEST(StartUp, MissingTimerLibraryEndsWithCodeOne) {
  const QString own = QString::fromStdString(platform::ProgramFolder());
  // With the library beside the test binary, an empty start folder cannot hide it, so the test is
  // skipped.
  if (QFile::exists(own + "/KANORA.DLL")) GTEST_SKIP() << "the library lies beside the test";
  QTemporaryDir empty;
  Shell shell({}, empty.path());
  EXPECT_FALSE(shell.app->InitInstance());
  EXPECT_EQ(shell.exitCode, 1);
  EXPECT_EQ(shell.app->exitCode(), 1);
  ASSERT_FALSE(shell.prompts.boxes.empty());
  EXPECT_EQ(shell.prompts.boxes.back().text,
            QStringLiteral("KANORA.DLLが存在しないので、Kanoraが実行できません。"));
  EXPECT_TRUE(shell.frame() == nullptr || !shell.frame()->isVisible());
}

TEST(ShutDown, ExitClosesTheWindowThroughTheView) {
  Shell shell;
  ASSERT_TRUE(shell.Start());
  ASSERT_TRUE(shell.midi.isOpen);
  shell.view()->m_bModified = 1;
  shell.view()->m_strSongTitle = "x";
  // No to the save question, so the program quits without saving.
  shell.prompts.answers.push_back(platform::IDNO);
  shell.action(ID_APP_EXIT)->trigger();
  EXPECT_FALSE(shell.frame()->isVisible());
  EXPECT_FALSE(shell.midi.isOpen) << "the view closed the MIDI port";
  EXPECT_FALSE(shell.registry.writeOrder.empty()) << "the settings were stored";
  ASSERT_EQ(shell.prompts.boxes.size(), 1u);
  EXPECT_EQ(shell.prompts.boxes[0].text, QStringLiteral("現在のデータをファイル保存しますか？"));
  EXPECT_EQ(g_transport.timerLibrary, nullptr) << "KANORA.DLL released";
  // The view lives on until the frame goes, with the application object.
  EXPECT_NE(shell.view(), nullptr);
}

namespace {

// A press and a release in the middle of a transport button of the panel.
void ClickPanel(CKanoraView* view, int x, int y) {
  // Calls the view's handlers directly with a point, without going through mouse events.
  view->OnLButtonDown(0, QPoint(x, y));
  view->OnLButtonUp(0, QPoint(x, y));
}

// Starts a recording and plays two pads into it, the clock fired by hand; the
// recording is left running.
void RecordTwoPads(Shell& shell) {
  CKanoraView* view = shell.view();
  // The panel's record button.
  ClickPanel(view, 80, 198);  // record
  for (unsigned key : {'7', '9'}) {
    // Fires the timer by hand, then delivers the messages the view posted to itself. This way the
    // clock's effect is handled before the key arrives.
    shell.timer.fire(2);
    QCoreApplication::sendPostedEvents(view, platform::WindowMessageEvent::kType);
    view->OnKeyDown(key, 1, 0);
    // One more firing while the key is held, so each pad lasts at least one tick.
    shell.timer.fire(1);
    QCoreApplication::sendPostedEvents(view, platform::WindowMessageEvent::kType);
    view->OnKeyUp(key, 1, 0xC000);
  }
}

}  // namespace

// Quit keeps the work unless it was saved or the user said No: a Save As cancelled, an
// overwrite declined or a write that fails leaves the window, the melody, the port and
// the clock's library as they were, and nothing is stored yet.
TEST(ShutDown, QuitKeepsTheWorkUnlessItWasSavedOrTheUserSaidNo) {
  QTemporaryDir dir;
  // A plain file. A path below it cannot be created, which makes the write fail.
  const QString plain = dir.filePath("plain");  // a file cannot be made below it
  {
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  Shell shell;
  ASSERT_TRUE(shell.Start());
  RecordTwoPads(shell);
  ASSERT_TRUE(g_transport.recording);
  CKanoraView* view = shell.view();

  const struct Case {
    const char* what;
    bool closeBox;  // the window manager's close instead of ﾌｧｲﾙ › 終了
    QString currentFile;
    std::deque<int> answers;
    std::deque<std::optional<QString>> names;
  } cases[] = {
      // The first close also ends the recording under way and renders it.
      {"Save As cancelled", false, "", {platform::IDYES}, {std::nullopt}},
      {"Save As cancelled, close box", true, "", {platform::IDYES}, {std::nullopt}},
      {"overwrite declined", false, plain, {platform::IDYES, platform::IDNO}, {}},
      {"the write failed", false, plain + "/song.txt", {platform::IDYES, platform::IDYES}, {}},
  };
  std::string text;
  int events = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shell.prompts.boxes.clear();
    // An empty path makes Save ask for a name. A path that is set makes it ask whether to
    // overwrite.
    view->m_strPathName = QFile::encodeName(c.currentFile).toStdString();
    // The scripted answers and names are used up in order. The check below requires each case to
    // use every one.
    shell.prompts.answers = c.answers;
    shell.prompts.fileChoices = c.names;
    // The window manager's close goes through the close event rather than the Exit command.
    if (c.closeBox)
      shell.frame()->windowHandle()->close();
    else
      shell.action(ID_APP_EXIT)->trigger();
    // Delivers the close and anything it posted before the state is checked.
    QCoreApplication::processEvents();

    EXPECT_TRUE(shell.frame()->isVisible()) << "the window stays";
    ASSERT_FALSE(shell.prompts.boxes.empty());
    EXPECT_EQ(shell.prompts.boxes[0].text, QStringLiteral("現在のデータをファイル保存しますか？"));
    EXPECT_EQ(shell.prompts.boxes[0].flags, platform::MB_YESNO | platform::MB_ICONINFORMATION);
    EXPECT_TRUE(shell.prompts.answers.empty() && shell.prompts.fileChoices.empty());
    EXPECT_FALSE(g_transport.recording);
    // The first case ends the recording and renders it. Its text and event count are kept, so the
    // later cases can show that nothing changed.
    if (text.empty()) {
      text = view->m_strSongText;
      events = g_transport.eventCount;
    }
    EXPECT_FALSE(text.empty()) << "the recording was rendered";
    EXPECT_GT(events, 0);
    EXPECT_EQ(view->m_strSongText, text);
    EXPECT_EQ(g_transport.eventCount, events);
    EXPECT_EQ(view->m_bModified, 1);
    EXPECT_TRUE(shell.midi.isOpen);
    EXPECT_NE(g_transport.timerLibrary, nullptr);
    EXPECT_TRUE(shell.registry.writeOrder.empty()) << "nothing stored yet";
  }
  // The file whose overwrite was declined is still empty. The failing write targeted a path below
  // it, not the file itself.
  QFile kept(plain);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_TRUE(kept.readAll().isEmpty()) << "the declined file was not replaced";

  // The melody stays playable in the window that stayed.
  ClickPanel(view, 128, 198);  // play
  EXPECT_TRUE(g_transport.playing);
  ClickPanel(view, 104, 198);  // stop

  // Yes and a name: saved, and the window goes.
  shell.prompts.answers = {platform::IDYES};
  // A name without an extension. The file is expected to be saved as `kept.txt`.
  shell.prompts.fileChoices = {dir.filePath("kept")};
  view->m_strPathName.clear();
  shell.action(ID_APP_EXIT)->trigger();
  EXPECT_FALSE(shell.frame()->isVisible());
  QFile saved(dir.filePath("kept.txt"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The file ends with the rendered melody. The file begins with other lines, so only its end is
  // compared.
  EXPECT_TRUE(saved.readAll().endsWith(QByteArray::fromStdString(text)));
  EXPECT_FALSE(shell.midi.isOpen);
  EXPECT_FALSE(shell.registry.writeOrder.empty());
}

TEST(ShutDown, NoToTheQuestionQuitsWithoutSaving) {
  Shell shell;
  ASSERT_TRUE(shell.Start());
  RecordTwoPads(shell);
  shell.prompts.answers = {platform::IDNO};
  shell.action(ID_APP_EXIT)->trigger();
  EXPECT_FALSE(shell.frame()->isVisible());
  EXPECT_EQ(shell.prompts.texts(), QStringList{QStringLiteral("現在のデータをファイル保存しますか？")});
  // No will only quit: no file dialog is shown.
  EXPECT_TRUE(shell.prompts.dialogs.empty());
  EXPECT_FALSE(shell.midi.isOpen);
  EXPECT_EQ(g_transport.timerLibrary, nullptr);
  EXPECT_FALSE(shell.registry.writeOrder.empty()) << "the settings were stored";
}

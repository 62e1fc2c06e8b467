// Undo of the melody through the view: each kind of change taken back (and brought back
// by a second undo), commands that fail or are cancelled leave nothing to undo, and
// undo waits, greyed, while the transport runs.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "files/SongFile.h"
#include "view/CSongEditDlg.h"
#include "notation/Notation.h"
#include "tests/doubles/ModalDialogs.h"
#include "tests/doubles/ViewHarness.h"
#include "view/CommandIds.h"
#include "view/PanelLayout.h"

namespace {

using platform::IDCANCEL;
using platform::IDNO;

// Everything undo puts back, with the check mark of the phone type. The play button
// is looked at apart: it follows what there is to play.
struct Melody {
  std::string text, title, path;
  std::vector<std::array<int, 4>> events;
  int ticksPerSixteenth, phoneType, modified;
  QString caption;
  std::vector<unsigned> checkedTypes;
  bool operator==(const Melody&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Melody& m) {
  return os << "{text \"" << m.text << "\", title \"" << m.title << "\", path \"" << m.path
            << "\", " << m.events.size() << " events, tps " << m.ticksPerSixteenth << ", type "
            << m.phoneType << ", modified " << m.modified << ", caption \""
            << m.caption.toStdString() << "\", " << m.checkedTypes.size() << " checked}";
}

// A few notes, and the melody text of a phone type that holds them.
const NoteEvent kNotes[] = {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}, {0x90, 64, 100, 4},
                            {0x90, 64, 0, 5},   {0x90, 67, 100, 8}, {0x90, 67, 0, 9}};
std::string MelodyText(int phoneType) {
  std::string text;
  notation::RenderSongText(phoneType, kNotes, 6, text);
  return text;
}

// A view on doubles with the means to change its melody and look at it.
struct Rig {
  ViewHarness h;
  CKanoraView& v = *h.view;
  ScriptedPrompts& prompts = h.prompts;
  QTemporaryDir dir;

  /// Shows the main window active, so that its keys reach the accelerators.
  bool ShowActive() {
    h.frame->show();
    h.frame->activateWindow();
    if (!QTest::qWaitForWindowActive(h.frame.get())) return false;
    v.setFocus();
    return true;
  }
  Melody Now() const {
    Melody m{v.m_strSongText, v.m_strSongTitle, v.m_strPathName, {}, v.m_nTicksPerSixteenth,
             v.m_nPhoneType, v.m_bModified, h.frame->windowTitle(), {}};
    for (const NoteEvent& e : h.Events()) m.events.push_back({e.status, e.note, e.velocity, e.tick});
    for (unsigned id : RadioItems(RadioGroup::PhoneType))
      if (h.commands->IsChecked(id)) m.checkedTypes.push_back(id);
    return m;
  }
  // The panel as painted; the counter, which a recording moves, is left out.
  QImage Panel() {
    v.UpdateWindow();
    QImage panel = v.surface().copy();
    QPainter(&panel).fillRect(QRectOf(layout::kCounterBand), Qt::black);
    return panel;
  }
  void Undo() { h.commands->Dispatch(ID_EDIT_UNDO); }

  QString WriteFile(const QString& name, const std::string& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
    return f.fileName();
  }
  QString MelodyFile(const QString& name, const std::string& title, int phoneType) {
    return WriteFile(name, songfile::SongFileContent(title, phoneType, MelodyText(phoneType)));
  }
  void Run(unsigned id, std::optional<QString> file = std::nullopt) {
    if (file) prompts.fileChoices.push_back(*file);
    h.commands->Dispatch(id);
  }
};

TEST(Undo, EachChangeOfTheMelodyIsTakenBackAndASecondUndoBringsItBack) {
  struct Case {
    const char* what;
    int modifiedBefore;
    std::function<void(Rig&)> change;
    // After the second undo: whether the melody of the change differs from its file
    // (none for New and Import: the flag the change left).
    int modifiedRedone;
  };
  const Case cases[] = {
      {"end of a recording", 0, [](Rig& t) { t.h.RecordKeys({'9', 'K'}); }, 1},
      {"OK in the song edit dialog", 0,
       [](Rig& t) {
         WhenShown<CSongEditDlg> edit([](CSongEditDlg& d) {
           d.titleEdit()->setText(QStringLiteral("edited"));
           d.textEdit()->setPlainText(QStringLiteral("11 2 3"));
           QTest::mouseClick(d.okButton(), Qt::LeftButton);
         });
         t.h.Click(100, 100);
       },
       1},
      {"New", 1,
       [](Rig& t) {
         t.prompts.answers.push_back(IDNO);
         t.Run(ID_FILE_NEW);
       },
       0},
      {"Open", 1,
       [](Rig& t) {
         t.prompts.answers.push_back(IDNO);
         t.Run(ID_FILE_OPEN, t.MelodyFile(QStringLiteral("after.txt"), "after", 3));
       },
       0},
      {"Import", 0,
       [](Rig& t) {
         t.Run(ID_FILE_IMPORT, t.WriteFile(QStringLiteral("tune.rtttl"), "tune:d=8,o=5,b=120:c,e,g,c6"));
       },
       1},
      // The phone type command leaves the flag as it was, but the melody it leaves
      // differs from its P207 file.
      {"phone type", 0, [](Rig& t) { t.Run(ID_TYPE_DOREMI); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig t;
    // The melody of a P207 file, with the state the change is to leave behind.
    t.Run(ID_FILE_OPEN, t.MelodyFile(QStringLiteral("before.txt"), "before", 2));
    t.v.m_bModified = c.modifiedBefore;
    // A melody marked changed differs from its file.
    if (c.modifiedBefore) t.v.m_strSongTitle += " (changed)";
    const Melody before = t.Now();
    ASSERT_EQ(before.caption, QStringLiteral("Kanora - [before.txt]"));
    const QImage panelBefore = t.Panel();

    c.change(t);
    const Melody after = t.Now();
    ASSERT_NE(after, before);

    t.Undo();
    EXPECT_EQ(t.Now(), before);
    EXPECT_EQ(t.v.m_nPlayButton, ButtonUp);
    EXPECT_TRUE(t.Panel() == panelBefore) << "the panel shows the melody of before";

    t.Undo();
    Melody redone = after;
    redone.modified = c.modifiedRedone;
    EXPECT_EQ(t.Now(), redone);
    EXPECT_EQ(t.v.m_nPlayButton, after.events.empty() ? ButtonHeld : ButtonUp);
  }
}

TEST(Undo, UndoOfTheFirstOpenGoesBackToTheEmptyStart) {
  Rig t;
  CKanoraView& v = t.v;
  const Melody start = t.Now();
  EXPECT_EQ(v.m_nPlayButton, ButtonHeld);
  t.Run(ID_FILE_OPEN, t.MelodyFile(QStringLiteral("song.txt"), "song", 1));
  ASSERT_EQ(v.m_nPlayButton, ButtonUp);
  t.Undo();
  EXPECT_EQ(t.Now(), start);
  EXPECT_EQ(v.m_nPlayButton, ButtonHeld) << "nothing to play";
  // Save has no file to write the empty melody over.
  t.prompts.boxes.clear();
  t.Run(ID_FILE_SAVE);
  EXPECT_TRUE(t.prompts.boxes.empty());
}

// After undo the melody is marked changed exactly when it differs from what its file
// holds as last written or read, so that exit, New and Open ask when something would
// be lost.
TEST(Undo, KnowsWhatTheFileHolds) {
  Rig t;
  CKanoraView& v = t.v;
  const QString path = t.MelodyFile(QStringLiteral("song.txt"), "song", 3);
  auto retitle = [&](const char* title) {
    WhenShown<CSongEditDlg> edit([title](CSongEditDlg& d) {
      d.titleEdit()->setText(QString::fromLatin1(title));
      QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    v.OnEditSong();
  };
  auto fileTitle = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? songfile::TitleOf(f.readAll().toStdString()) : "<gone>";
  };
  // Whether New asks about saving; Cancel there changes nothing.
  auto newAsks = [&] {
    t.prompts.boxes.clear();
    t.prompts.answers.push_back(IDCANCEL);
    t.Run(ID_FILE_NEW);
    return !t.prompts.boxes.empty();
  };
  t.Run(ID_FILE_OPEN, path);

  // edit, save, undo: the melody of before is no longer what the file holds.
  retitle("edited");
  t.prompts.answers.push_back(platform::IDYES);
  t.Run(ID_FILE_SAVE);
  ASSERT_EQ(fileTitle(), "edited");
  ASSERT_EQ(v.m_bModified, 0);
  t.Undo();
  EXPECT_EQ(v.m_strSongTitle, "song");
  EXPECT_EQ(v.m_bModified, 1);
  EXPECT_TRUE(newAsks());
  // The second undo brings back what was saved.
  t.Undo();
  EXPECT_EQ(v.m_strSongTitle, "edited");
  EXPECT_EQ(v.m_bModified, 0);

  // save, edit, undo: back to what the file holds.
  retitle("again");
  ASSERT_EQ(v.m_bModified, 1);
  t.Undo();
  EXPECT_EQ(v.m_strSongTitle, "edited");
  EXPECT_EQ(v.m_bModified, 0);
  t.Undo();
  EXPECT_EQ(v.m_bModified, 1);

  // Save As to another file, then undo: the melody goes back to its own file, which
  // still holds it.
  t.prompts.fileChoices.push_back(t.dir.filePath(QStringLiteral("other.txt")));
  t.Run(ID_FILE_SAVE_AS);
  ASSERT_EQ(v.m_bModified, 0);
  t.Undo();
  EXPECT_EQ(v.m_strSongTitle, "edited");
  EXPECT_EQ(v.m_strPathName, path.toStdString());
  EXPECT_EQ(v.m_bModified, 0);
  t.Undo();
  EXPECT_EQ(v.m_strSongTitle, "again");
  EXPECT_EQ(v.m_bModified, 0) << "other.txt holds it";
}

TEST(Undo, ACommandThatFailsOrIsCancelledLeavesNothingToUndo) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> command;
  } cases[] = {
      {"New cancelled in its save prompt",
       [](Rig& t) {
         t.v.m_bModified = 1;
         t.prompts.answers.push_back(IDCANCEL);
         t.Run(ID_FILE_NEW);
       }},
      {"Open whose dialog is cancelled", [](Rig& t) { t.Run(ID_FILE_OPEN, std::optional<QString>()); }},
      {"Open of a file without a type line",
       [](Rig& t) { t.Run(ID_FILE_OPEN, t.WriteFile(QStringLiteral("plain.txt"), "title\r\n1 2 3")); }},
      {"Open of a file that is not there",
       [](Rig& t) { t.Run(ID_FILE_OPEN, t.dir.filePath(QStringLiteral("gone.txt"))); }},
      {"Import of a file that is no melody",
       [](Rig& t) { t.Run(ID_FILE_IMPORT, t.WriteFile(QStringLiteral("bad.rtttl"), "not a ringtone")); }},
      {"song edit dialog cancelled",
       [](Rig& t) {
         WhenShown<CSongEditDlg> edit([](CSongEditDlg& d) {
           d.titleEdit()->setText(QStringLiteral("edited"));
           QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
         });
         t.v.OnEditSong();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig t;
    t.v.m_strSongText = "1234";
    t.v.m_strSongTitle = "kept";
    c.command(t);
    EXPECT_FALSE(t.v.CanUndo());
    const Melody now = t.Now();
    t.Undo();
    EXPECT_EQ(t.Now(), now) << "undo of nothing does nothing";
  }
}

// Undo is greyed while the transport runs, and Ctrl+Z then does nothing.
TEST(Undo, WaitsWhileTheTransportRuns) {
  struct Case {
    const char* name;
    void (ViewHarness::*start)();
  } cases[] = {{"recording", &ViewHarness::ClickRecord},
               {"playback", &ViewHarness::ClickPlay},
               {"metronome", &ViewHarness::ClickMetronome}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    ASSERT_TRUE(t.ShowActive());
    auto pressCtrlZ = [&] { QTest::keyClick(&t.v, Qt::Key_Z, Qt::ControlModifier); };
    t.Run(ID_FILE_OPEN, t.MelodyFile(QStringLiteral("song.txt"), "song", 0));
    const Melody opened = t.Now();
    t.Run(ID_TYPE_T);
    const Melody switched = t.Now();
    (t.h.*c.start)();
    t.h.Tick(4);
    emit t.h.commands->menu(0)->aboutToShow();
    EXPECT_FALSE(t.h.commands->IsEnabled(ID_EDIT_UNDO));
    pressCtrlZ();
    EXPECT_EQ(t.v.m_nPhoneType, 3) << "nothing undone";
    t.h.ClickStop();
    EXPECT_TRUE(t.h.commands->IsEnabled(ID_EDIT_UNDO));
    pressCtrlZ();
    // A recording is itself the last change: undo takes the recording back, to a T
    // series melody that differs from its Do-Re-Mi file.
    Melody unrecorded = switched;
    unrecorded.modified = 1;
    EXPECT_EQ(t.Now(), c.start == &ViewHarness::ClickRecord ? unrecorded : opened);
  }
}

}  // namespace

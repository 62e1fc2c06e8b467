// The file commands driven through scripted prompts and file dialogs: New, Open, Save
// and Save As with their save prompt, window titles, current path and remembered
// folder, and what happens when a file cannot be read or written.
#include <gtest/gtest.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <thread>

#include "view/CommandIds.h"
#include "files/Cp932.h"
#include "notation/Notation.h"
#include "files/ReplaceFile.h"
#include "files/SongFile.h"
#include "tests/doubles/ViewHarness.h"
#include "tests/support/Events.h"
#include "tests/support/QtFiles.h"
#include "tests/support/Sjis.h"

namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDYES;

// The text of the three-way save question New, Open and the other commands that replace the melody
// ask before going on; tests compare whole box texts against it.
const QString kSavePrompt = QStringLiteral("現在のデータをファイル保存しますか？");
// The error Open shows for a file in which it finds no phone type line; it comes as the second
// box, after the save prompt's answer.
const QString kNoTypeLine = QStringLiteral("携帯電話タイプが未指定のため読み込めません。");

using testsupport::ReadAll;
using testsupport::SameEvents;
using testsupport::Sjis;
using testsupport::WriteAll;

// A melody text of a phone type with a few notes, as its writer makes it.
std::string MelodyText(int phoneType) {
  // Three notes, 60, 64 and 67, each sounded and then ended one tick later by a second event of
  // velocity zero, starting at ticks 0, 4 and 8.
  const NoteEvent events[] = {{0x90, 60, 100, 0}, {0x90, 60, 0, 1}, {0x90, 64, 100, 4},
                              {0x90, 64, 0, 5},   {0x90, 67, 100, 8}, {0x90, 67, 0, 9}};
  std::string text;
  // The count must match the six entries of the array; the same events give a different text for
  // each phone type, so a test must write and read with the same type.
  notation::RenderSongText(phoneType, events, 6, text);
  return text;
}

// The events a melody text reads back as, with the view's reader settings.
std::vector<NoteEvent> ReadBack(const CKanoraView& view, int phoneType, const std::string& text) {
  // The parser writes through a raw pointer and a count, so the vector is sized to the capacity
  // first and cut down to the count it reports afterwards.
  std::vector<NoteEvent> storage(kEventCapacity);
  int count = 0;
  // An out value the parser fills in; ReadBack only compares events, so what it ends up holding is
  // dropped.
  int ticksPerSixteenth = 1;
  // The view's octave and velocity go in so that the events match those Open itself would build
  // from the same text.
  notation::ParseSongText(phoneType, text, EventBuffer{storage.data(), &count},
                          notation::ReaderSettings{view.m_nOctave, view.m_nVelocity},
                          ticksPerSixteenth);
  storage.resize(std::size_t(count));
  return storage;
}


// Members are built in the order declared: the harness comes first because the view and prompts
// references bind to its members, and the temporary folder is removed with everything in it when
// the fixture ends.
class FileCommandsTest : public ::testing::Test {
 protected:
  ViewHarness h;
  CKanoraView& v = *h.view;
  ScriptedPrompts& prompts = h.prompts;
  QTemporaryDir dir;

  QString Path(const QString& name) const { return dir.filePath(name); }
  QString FrameTitle() const { return h.frame->windowTitle(); }

  // Plays three notes from the keypad while recording; the stop button renders them.
  void Record() { h.RecordKeys({'7', '8', '9'}, 3); }

  // Writes a melody file and opens it, answering No should the save prompt come.
  void OpenFile(const QString& path) {
    // Only the dialog's answer is queued here; if the view is modified, the save prompt comes
    // first and the caller must queue its answer, as the tests that open over unsaved changes do.
    prompts.fileChoices.push_back(path);
    v.OnFileOpen();
  }

  // The state a failed or refused command must leave alone.
  struct Snapshot {
    // Everything a refused or failed command must leave as it was, including the global remembered
    // folder and the frame's title.
    std::string text, title, path, dataFolder;
    int phoneType, modified, playButton;
    std::vector<NoteEvent> events;
    QString frameTitle;
  };
  // The braces fill Snapshot's fields in their declared order, so a field added to Snapshot must
  // be added here at the same place.
  Snapshot Take() const {
    return {v.m_strSongText, v.m_strSongTitle, v.m_strPathName, g_transport.dataFolder,
            v.m_nPhoneType,  v.m_bModified,    v.m_nPlayButton, h.Events(),
            FrameTitle()};
  }
  // Each field is checked on its own so a failure names what changed; the events go through
  // SameEvents, which compares status, note, velocity and tick in order.
  void ExpectUnchanged(const Snapshot& s) const {
    EXPECT_EQ(v.m_strSongText, s.text);
    EXPECT_EQ(v.m_strSongTitle, s.title);
    EXPECT_EQ(v.m_strPathName, s.path);
    EXPECT_EQ(g_transport.dataFolder, s.dataFolder);
    EXPECT_EQ(v.m_nPhoneType, s.phoneType);
    EXPECT_EQ(v.m_bModified, s.modified);
    EXPECT_EQ(v.m_nPlayButton, s.playButton);
    EXPECT_TRUE(SameEvents(h.Events(), s.events));
    EXPECT_EQ(FrameTitle(), s.frameTitle);
  }
};

// ---- Save As and Save --------------------------------------------------------------

TEST_F(FileCommandsTest, SaveAsWritesTheMelodyAndNamesTheWindowAfterTheFile) {
  // A folder named f.txt, so that the last case has a path whose folder, not its file, carries the
  // extension.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("f.txt")));
  struct Case {
    QString typed;    // what the user typed in the dialog
    QString written;  // the file that must be written
    QString title;
  } cases[] = {
      {Path("song"), Path("song.txt"), "Kanora - [song.txt]"},
      {Path("tune.txt"), Path("tune.txt"), "Kanora - [tune.txt]"},
      // The test for the extension is case-sensitive.
      {Path("SONG.TXT"), Path("SONG.TXT.txt"), "Kanora - [SONG.TXT.txt]"},
      // ".txt" anywhere in the path counts, also in a folder's name.
      {Path("f.txt/plain"), Path("f.txt/plain"), "Kanora - [plain]"},
  };
  // The T series is phone type 3, which the expected file content below names.
  v.OnCommand(ID_TYPE_T);
  v.m_strSongTitle = Sjis("夏の歌");
  v.m_strSongText = MelodyText(3);
  // A value Save As must keep; only Open moves the remembered folder.
  g_transport.dataFolder = "/somewhere";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // Set again for each case so that every case shows the save clearing it to 0.
    v.m_bModified = 1;
    // Cleared so that the dialog at index 0 is the one this case opened.
    prompts.dialogs.clear();
    prompts.fileChoices.push_back(c.typed);
    v.OnCommand(ID_FILE_SAVE_AS);

    ASSERT_EQ(prompts.dialogs.size(), 1u);
    const platform::FileDialogRequest& r = prompts.dialogs[0];
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.title, QStringLiteral("着メロデータファイルの保存"));
    EXPECT_EQ(r.filter, QStringLiteral("Text Files(*.txt)|*.txt||"));
    // The dialog itself asks before replacing the name typed; the program asks again only when it
    // adds an extension.
    EXPECT_EQ(r.flags, platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT);
    // Save As starts with no folder, unlike Open, which starts in the remembered one.
    EXPECT_TRUE(r.startFolder.isEmpty());

    // The whole file is the title, the type line for type 3 and the melody text, as
    // SongFileContent builds them.
    EXPECT_EQ(ReadAll(c.written), songfile::SongFileContent(v.m_strSongTitle, 3, v.m_strSongText));
    EXPECT_EQ(v.m_strPathName, c.written.toStdString());
    EXPECT_EQ(FrameTitle(), c.title);
    EXPECT_EQ(v.m_bModified, 0);
    EXPECT_EQ(g_transport.dataFolder, "/somewhere");  // only Open changes it
  }
  // Across all four cases no question and no error came: every target was a fresh name.
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(FileCommandsTest, SaveAsCancelledChangesNothing) {
  v.m_strSongTitle = "abc";
  v.m_bModified = 1;
  const Snapshot before = Take();
  // No path from the dialog stands for Cancel.
  prompts.fileChoices.push_back(std::nullopt);
  v.OnFileSaveAs();
  ExpectUnchanged(before);
  // Not even a temporary file is left in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

TEST_F(FileCommandsTest, SaveAsAsksBeforeTheAddedExtensionReplacesAFile) {
  // The dialog confirmed "song", which does not exist; the file written would be
  // song.txt, which does.
  WriteAll(Path("song.txt"), "keep me");
  v.m_strSongTitle = "new";
  v.m_bModified = 1;
  const Snapshot before = Take();
  prompts.fileChoices.push_back(Path("song"));
  // No answers the program's own question about the existing song.txt, not the dialog's.
  prompts.answers.push_back(IDNO);
  v.OnFileSaveAs();
  ASSERT_EQ(prompts.boxes.size(), 1u);
  // The question starts with the full path of the file that would be replaced.
  EXPECT_TRUE(prompts.boxes[0].text.startsWith(Path("song.txt")));
  EXPECT_EQ(prompts.boxes[0].flags, platform::MB_YESNO | platform::MB_ICONINFORMATION);
  EXPECT_EQ(ReadAll(Path("song.txt")), "keep me");
  ExpectUnchanged(before);

  prompts.fileChoices.push_back(Path("song"));
  prompts.answers.push_back(IDYES);
  v.OnFileSaveAs();
  // The fixture's view has no melody text, so the file holds only the title and type line.
  EXPECT_EQ(ReadAll(Path("song.txt")), songfile::SongFileContent("new", v.m_nPhoneType, ""));
  EXPECT_EQ(v.m_bModified, 0);
}

TEST_F(FileCommandsTest, SaveAsksBeforeOverwritingTheCurrentFile) {
  WriteAll(Path("cur.txt"), "old");
  v.m_strPathName = Path("cur.txt").toStdString();
  v.m_strSongTitle = "t";
  v.m_strSongText = MelodyText(0);
  v.m_bModified = 1;
  // Setting the path by hand does not set the title, so the title a loaded file would give is set
  // here.
  h.frame->setWindowTitle("Kanora - [cur.txt]");

  prompts.answers.push_back(IDNO);
  v.OnCommand(ID_FILE_SAVE);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  // The path, a line break, then the question.
  EXPECT_EQ(prompts.boxes[0].text, Path("cur.txt") + QStringLiteral("\nに上書き保存しますか？"));
  EXPECT_EQ(prompts.boxes[0].caption, QStringLiteral("Kanora"));
  EXPECT_EQ(prompts.boxes[0].flags, platform::MB_YESNO | platform::MB_ICONINFORMATION);
  EXPECT_EQ(ReadAll(Path("cur.txt")), "old");
  // No leaves both the file and the modified flag as they were.
  EXPECT_EQ(v.m_bModified, 1);

  prompts.answers.push_back(IDYES);
  v.OnCommand(ID_FILE_SAVE);
  EXPECT_EQ(ReadAll(Path("cur.txt")), songfile::SongFileContent("t", 0, v.m_strSongText));
  EXPECT_EQ(v.m_bModified, 0);
  EXPECT_EQ(FrameTitle(), "Kanora - [cur.txt]");
  // With a current file Save never opens a dialog.
  EXPECT_TRUE(prompts.dialogs.empty());
}

TEST_F(FileCommandsTest, SaveRefusesATitleThatWouldPushTheTypeLinePastWhatOpenReads) {
  // 985 title bytes: the T series type line ends at byte 996, Do-Re-Mi's would at 1001.
  const std::string title(985, 't');
  const std::string content = songfile::SongFileContent(title, 3, "");
  WriteAll(Path("long.txt"), content);
  // The fixture's view is unmodified, so no save prompt comes before the dialog.
  OpenFile(Path("long.txt"));
  ASSERT_EQ(v.m_strSongTitle, title);
  // Do-Re-Mi is type 0, whose longer type line no longer fits the 999 bytes.
  v.OnCommand(ID_TYPE_DOREMI);
  v.m_bModified = 1;
  const Snapshot before = Take();

  prompts.boxes.clear();
  // Yes to the overwrite question; the refusal comes after it.
  prompts.answers.push_back(IDYES);
  v.OnCommand(ID_FILE_SAVE);
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].flags, platform::MB_OK | platform::MB_ICONSTOP);
  EXPECT_TRUE(prompts.boxes[1].text.contains(Path("long.txt")));
  // The refusal gives the title's length in bytes, 985.
  EXPECT_TRUE(prompts.boxes[1].text.contains(QStringLiteral("曲名が985バイト")))
      << prompts.boxes[1].text.toStdString();
  EXPECT_EQ(ReadAll(Path("long.txt")), content);
  ExpectUnchanged(before);

  // Save As writes no file either, and Yes in the save prompt keeps the melody.
  prompts.boxes.clear();
  // Save As to a fresh name: refused with one box, no dialog overwrite question since the file
  // does not exist.
  prompts.fileChoices.push_back(Path("other.txt"));
  v.OnCommand(ID_FILE_SAVE_AS);
  prompts.answers.push_back(IDYES);
  prompts.fileChoices.push_back(Path("other.txt"));
  // New's save prompt, Yes, then its Save As to other.txt, refused again: three boxes in all, and
  // New stops with the melody kept.
  v.OnCommand(ID_FILE_NEW);
  EXPECT_EQ(prompts.boxes.size(), 3u);
  EXPECT_FALSE(QFile::exists(Path("other.txt")));
  ExpectUnchanged(before);

  // In the T series the type line fits, and the file is written.
  v.OnCommand(ID_TYPE_T);
  prompts.answers.push_back(IDYES);
  v.OnCommand(ID_FILE_SAVE);
  // Back in type 3 the title, type and empty text are those first written, so the file ends up
  // byte for byte as it began.
  EXPECT_EQ(ReadAll(Path("long.txt")), content);
  EXPECT_EQ(v.m_bModified, 0);
}

TEST_F(FileCommandsTest, SaveWithoutACurrentFileSavesUnderAName) {
  Record();
  // A fresh recording has no file, so the frame shows no file name.
  h.frame->setWindowTitle("Kanora - ");
  // Cancelled: nothing changes, and the melody is still to be saved.
  const Snapshot before = Take();
  prompts.fileChoices.push_back(std::nullopt);
  v.OnCommand(ID_FILE_SAVE);
  ASSERT_EQ(prompts.dialogs.size(), 1u);
  EXPECT_FALSE(prompts.dialogs[0].open);
  EXPECT_EQ(prompts.dialogs[0].title, QStringLiteral("着メロデータファイルの保存"));
  ExpectUnchanged(before);

  // A name: written there, and from then on Save asks about that file.
  prompts.fileChoices.push_back(Path("first"));
  v.OnCommand(ID_FILE_SAVE);
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts().join('|').toStdString();
  // The title is empty, as every fresh recording is.
  EXPECT_EQ(ReadAll(Path("first.txt")), songfile::SongFileContent("", v.m_nPhoneType, before.text));
  EXPECT_EQ(v.m_strPathName, Path("first.txt").toStdString());
  EXPECT_EQ(FrameTitle(), "Kanora - [first.txt]");
  EXPECT_EQ(v.m_bModified, 0);
  v.m_bModified = 1;
  prompts.answers.push_back(IDNO);
  // Now that the file is current, Save asks about it; No writes nothing and opens no dialog,
  // leaving the count at the two from before.
  v.OnCommand(ID_FILE_SAVE);
  EXPECT_EQ(prompts.texts(), QStringList{Path("first.txt") + QStringLiteral("\nに上書き保存しますか？")});
  EXPECT_EQ(prompts.dialogs.size(), 2u);
}

// Sets a limit on the size of files the process writes, so that a save fails even for
// root, for whom permissions do not stop it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The old limits are kept to put back when the object ends.
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Ignored, a write past the limit returns an error instead of the signal ending the test
    // process.
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit changes, so putting the old one back needs no privilege.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldHandler);
  }

 private:
  rlimit m_old{};
  sighandler_t m_oldHandler;
};

// The title alone makes the file longer than the 16 bytes allowed below.
TEST_F(FileCommandsTest, AFailedSaveKeepsTheOldFileWholeAndTheMelodyModified) {
  WriteAll(Path("cur.txt"), "old file");
  v.m_strPathName = Path("cur.txt").toStdString();
  v.m_strSongTitle = "a title long enough not to fit";
  v.m_strSongText = MelodyText(0);
  v.m_bModified = 1;
  h.frame->setWindowTitle("Kanora - [cur.txt]");
  {
    // The limit lasts only for the save; the checks below, and ReadAll, run without it.
    FileSizeLimit limit(16);
    prompts.answers.push_back(IDYES);
    v.OnFileSave();
  }
  // The overwrite question, then the error.
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].flags, platform::MB_OK | platform::MB_ICONSTOP);
  EXPECT_TRUE(prompts.boxes[1].text.contains(Path("cur.txt")));
  EXPECT_EQ(ReadAll(Path("cur.txt")), "old file");
  EXPECT_EQ(v.m_bModified, 1);
  EXPECT_EQ(FrameTitle(), "Kanora - [cur.txt]");
  // No half-written temporary file is left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
            QStringList{"cur.txt"});
}

// Replacement steps whose sync or close fails as a full disk, a quota or a network
// file system make them fail: after the data was written without a complaint.
int FailingFsync(int) {
  // Reports an I/O error without touching the descriptor, as a sync on a failing disk would.
  errno = EIO;
  return -1;
}
// The real descriptor is closed first so none is left open; only the result says the close failed.
int FailingClose(int fd) {
  ::close(fd);
  errno = EDQUOT;
  return -1;
}


TEST_F(FileCommandsTest, ASaveWhoseSyncOrCloseFailsKeepsTheOldFileAndSaysWhy) {
  // The system's own steps with one replaced, so the data is written for real and only the sync or
  // the close fails.
  fileio::ReplaceSteps failingSync = fileio::SystemReplaceSteps();
  failingSync.fsync = FailingFsync;
  fileio::ReplaceSteps failingClose = fileio::SystemReplaceSteps();
  failingClose.close = FailingClose;
  const struct {
    fileio::ReplaceSteps steps;
    int error;
  } cases[] = {{failingSync, EIO}, {failingClose, EDQUOT}};

  WriteAll(Path("cur.txt"), "old file");
  v.m_strPathName = Path("cur.txt").toStdString();
  v.m_strSongText = MelodyText(0);
  h.frame->setWindowTitle("Kanora - [cur.txt]");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    prompts.boxes.clear();
    v.m_bModified = 1;
    {
      fileio::ScopedReplaceSteps failing(c.steps);
      prompts.answers.push_back(IDYES);
      v.OnFileSave();
    }
    ASSERT_EQ(prompts.boxes.size(), 2u);
    EXPECT_EQ(prompts.boxes[1].flags, platform::MB_OK | platform::MB_ICONSTOP);
    EXPECT_TRUE(prompts.boxes[1].text.contains(Path("cur.txt")));
    // The system's text for the error reaches the user after the path.
    EXPECT_TRUE(prompts.boxes[1].text.contains(QString::fromLocal8Bit(std::strerror(c.error))))
        << prompts.boxes[1].text.toStdString();
    EXPECT_EQ(ReadAll(Path("cur.txt")), "old file");
    EXPECT_EQ(v.m_bModified, 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"cur.txt"});
  }
}

TEST_F(FileCommandsTest, SaveAsThatCannotWriteReportsWhyAndKeepsTheWindowTitle) {
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("taken.txt")));
  // A folder that does not exist, and a name taken by a folder.
  const QString targets[] = {Path("missing/song.txt"), Path("taken.txt")};
  h.frame->setWindowTitle("Kanora - ");
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    prompts.boxes.clear();
    v.m_bModified = 1;
    prompts.fileChoices.push_back(target);
    v.OnFileSaveAs();
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONSTOP);
    EXPECT_TRUE(prompts.boxes[0].text.contains(target));
    // The reason follows the path.
    EXPECT_GT(prompts.boxes[0].text.size(), target.size() + 16);
    EXPECT_EQ(v.m_bModified, 1);
    EXPECT_EQ(FrameTitle(), "Kanora - ");
  }
  // The folder that stood in the way is still a folder.
  EXPECT_TRUE(QFileInfo(Path("taken.txt")).isDir());
}

// Folders a save cannot write into: under a name that is a regular file (refused even
// to root), and a folder without write permission where the system enforces it.
std::vector<QString> FoldersThatRefuseWrites(const QTemporaryDir& dir) {
  std::vector<QString> folders;
  folders.push_back(dir.filePath("plain-file"));
  // Writing under a name that is a regular file fails for every user.
  WriteAll(folders.back(), "not a folder");
  const QString locked = dir.filePath("locked");
  // Read and search only, no write, for the folder's owner.
  if (QDir(dir.path()).mkdir("locked") && chmod(locked.toLocal8Bit().constData(), 0500) == 0) {
    QFile probe(locked + "/probe");
    // The probe succeeding means permissions do not bind this process, so that folder could not
    // show a failure and is left out.
    if (probe.open(QIODevice::WriteOnly)) probe.remove();  // root: permissions do not stop it
    else folders.push_back(locked);
  }
  return folders;
}

TEST_F(FileCommandsTest, AFailedSaveAsLeavesSaveOnTheCurrentFile) {
  WriteAll(Path("cur.txt"), songfile::SongFileContent("cur", 0, MelodyText(0)));
  OpenFile(Path("cur.txt"));
  ASSERT_EQ(FrameTitle(), "Kanora - [cur.txt]");
  v.m_strSongTitle = "changed";
  v.m_bModified = 1;

  for (const QString& folder : FoldersThatRefuseWrites(dir)) {
    SCOPED_TRACE(folder.toStdString());
    const Snapshot before = Take();
    prompts.boxes.clear();
    // A file inside a folder that refuses it, so the write fails after the dialog.
    prompts.fileChoices.push_back(folder + "/elsewhere.txt");
    v.OnFileSaveAs();
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONSTOP);
    EXPECT_TRUE(prompts.boxes[0].text.contains(folder + "/elsewhere.txt"));
    // The current file, its title and the modified flag stay as before the failed Save As.
    ExpectUnchanged(before);
    EXPECT_FALSE(QFileInfo::exists(folder + "/elsewhere.txt"));
  }
  // Write permission back so the temporary folder can be removed; when the folder was never made
  // the call just fails.
  chmod(Path("locked").toLocal8Bit().constData(), 0700);

  // Save still asks about, and writes, the file the window names.
  prompts.boxes.clear();
  prompts.answers.push_back(IDYES);
  v.OnCommand(ID_FILE_SAVE);
  ASSERT_FALSE(prompts.boxes.empty());
  EXPECT_EQ(prompts.boxes[0].text, Path("cur.txt") + QStringLiteral("\nに上書き保存しますか？"));
  EXPECT_EQ(ReadAll(Path("cur.txt")), songfile::SongFileContent("changed", 0, MelodyText(0)));
  EXPECT_EQ(v.m_bModified, 0);
}

TEST_F(FileCommandsTest, SaveRefusesToReplaceAFifo) {
  ASSERT_EQ(mkfifo(Path("pipe.txt").toLocal8Bit().constData(), 0600), 0);
  v.m_bModified = 1;
  v.m_strPathName = Path("pipe.txt").toStdString();
  v.OnFileSave();  // Yes by default
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].flags, platform::MB_OK | platform::MB_ICONSTOP);
  // Still a FIFO: Save did not put a regular file in its place.
  struct stat st {};
  ASSERT_EQ(stat(Path("pipe.txt").toLocal8Bit().constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(v.m_bModified, 1);
}

// Makes a file immutable, which even root may not write, for as long as this lives.
// The file system may not allow it: then `made()` is false.
class ImmutableFile {
 public:
  explicit ImmutableFile(const QString& path) : m_path(path.toLocal8Bit().toStdString()) {
    // When the flag cannot be set, made() is false and the destructor leaves the file alone.
    m_made = SetFlag(true);
  }
  ~ImmutableFile() {
    if (m_made) SetFlag(false);
  }
  bool made() const { return m_made; }

 private:
  bool SetFlag(bool on) {
    // A read-only descriptor is enough for the flag ioctls.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are read first so that only the immutable bit changes; success needs both calls to
    // succeed.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  std::string m_path;
  bool m_made = false;
};

TEST_F(FileCommandsTest, SaveAndExportRefuseAFileTheUserMayNotWriteAndSayWhy) {
  Record();
  WriteAll(Path("locked.txt"), "old file");
  WriteAll(Path("locked.rtttl"), "old file");
  // Locals of the test body, these end before the fixture's temporary folder, so the flag is
  // cleared before the folder is removed.
  ImmutableFile lockedSong(Path("locked.txt"));
  ImmutableFile lockedExport(Path("locked.rtttl"));
  if (!lockedSong.made() || !lockedExport.made())
    GTEST_SKIP() << "the temporary folder's file system cannot make a file immutable here";
  // The system's text for EPERM, which ends both messages.
  const QString reason = QString::fromLocal8Bit(std::strerror(EPERM));
  const struct {
    const char* name;
    std::function<void()> run;
    QString message;
  } cases[] = {
      {"save",
       [&] {
         v.m_strPathName = Path("locked.txt").toStdString();
         prompts.answers.push_back(IDYES);
         v.OnFileSave();
       },
       Path("locked.txt") + QStringLiteral("\nは書き込みが許可されていないため保存できません。\n") + reason},
      {"export",
       [&] {
         prompts.fileChoices.push_back(Path("locked.rtttl"));
         v.OnCommand(ID_FILE_EXPORT);
       },
       Path("locked.rtttl") + QStringLiteral("\nにエクスポートできませんでした。\n"
                                             "書き込みが許可されていないため書き出せません。\n") + reason},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.boxes.clear();
    v.m_bModified = 1;
    c.run();
    ASSERT_FALSE(prompts.boxes.empty());
    // The error is the last box; Save shows its overwrite question before it.
    EXPECT_EQ(prompts.boxes.back().text.toStdString(), c.message.toStdString());
    EXPECT_EQ(prompts.boxes.back().flags, platform::MB_OK | platform::MB_ICONSTOP);
    EXPECT_EQ(v.m_bModified, 1);
  }
  EXPECT_EQ(ReadAll(Path("locked.txt")), "old file");
  EXPECT_EQ(ReadAll(Path("locked.rtttl")), "old file");
  // Neither command left a temporary file beside the locked ones.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
            (QStringList{"locked.rtttl", "locked.txt"}));
}

// Writes for a file saved in place: the first, which copies the old content, goes
// through; the next finds the disk full, and so do those that put the old content
// back unless `g_restoreWorks` lets them through.
int g_writes = 0;
// Globals, because the step is a plain function pointer and cannot capture the test's state.
bool g_restoreWorks = true;
ssize_t DiskFullAfterTheCopy(int fd, const void* data, std::size_t size) {
  ++g_writes;
  // The first write copies the old content and goes through; the second, the new content, fails;
  // with the restore allowed the third and later go through, so 1 passes, 2 fails, 3 passes.
  if (g_writes == 1 || (g_writes > 2 && g_restoreWorks)) return ::write(fd, data, size);
  errno = ENOSPC;
  return -1;
}

TEST_F(FileCommandsTest, ASaveInPlaceThatFailsKeepsTheOldContentAndSaysWhereItIs) {
  fileio::ReplaceSteps steps = fileio::SystemReplaceSteps();
  steps.write = DiskFullAfterTheCopy;
  const QString reason = Path("cur.txt") + QStringLiteral("\nに保存できませんでした。\n") +
                         QString::fromLocal8Bit(std::strerror(ENOSPC));
  const struct {
    const char* name;
    bool restoreWorks;
    QString message;
    QStringList entries;
  } cases[] = {
      {"the old content goes back", true, reason, {"cur.txt", "other.txt"}},
      {"the old content stays in its copy", false,
       reason + QStringLiteral("\n元の内容は\n") + Path("cur.txt~") + QStringLiteral("\nに残してあります。"),
       {"cur.txt", "cur.txt~", "other.txt"}},
  };
  v.m_strPathName = Path("cur.txt").toStdString();
  v.m_strSongText = MelodyText(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftovers of the previous case would change the folder listing.
    QFile::remove(Path("cur.txt~"));
    QFile::remove(Path("other.txt"));
    WriteAll(Path("cur.txt"), "old file");
    // A second name makes the save write the file in place.
    ASSERT_EQ(::link(Path("cur.txt").toLocal8Bit().constData(), Path("other.txt").toLocal8Bit().constData()), 0);
    prompts.boxes.clear();
    v.m_bModified = 1;
    // The count starts over so the first write of this save is number 1.
    g_writes = 0;
    g_restoreWorks = c.restoreWorks;
    {
      fileio::ScopedReplaceSteps failing(steps);
      prompts.answers.push_back(IDYES);
      v.OnFileSave();
    }
    ASSERT_EQ(prompts.boxes.size(), 2u);
    EXPECT_EQ(prompts.boxes[1].text.toStdString(), c.message.toStdString());
    EXPECT_EQ(v.m_bModified, 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), c.entries);
    // other.txt shares the file with cur.txt, so after a restore it shows the old content; without
    // one the copy holds it.
    EXPECT_EQ(ReadAll(c.restoreWorks ? Path("other.txt") : Path("cur.txt~")), "old file");
  }
}

// ---- the save prompt --------------------------------------------------------------

TEST_F(FileCommandsTest, NewAsksAboutAFreshRecordingEvenWithoutATitle) {
  Record();
  // A recording leaves events, the modified flag set and no title.
  ASSERT_GT(g_transport.eventCount, 0);
  ASSERT_EQ(v.m_bModified, 1);
  ASSERT_TRUE(v.m_strSongTitle.empty());

  // No discards the recording and New goes on to empty the melody.
  prompts.answers.push_back(IDNO);
  v.OnCommand(ID_FILE_NEW);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, kSavePrompt);
  EXPECT_EQ(prompts.boxes[0].caption, QStringLiteral("Kanora"));
  // Yes, No and Cancel, unlike the Yes or No of the overwrite question.
  EXPECT_EQ(prompts.boxes[0].flags, platform::MB_YESNOCANCEL | platform::MB_ICONINFORMATION);
  EXPECT_TRUE(v.m_strSongText.empty());
  EXPECT_EQ(g_transport.eventCount, 0);
  EXPECT_EQ(v.m_bModified, 0);
}

TEST_F(FileCommandsTest, NoPromptWithoutChanges) {
  v.m_strSongTitle = "t";
  // Unmodified: New empties without asking, and Open goes straight to its dialog, which is
  // cancelled.
  v.m_bModified = 0;
  v.OnFileNew();
  prompts.fileChoices.push_back(std::nullopt);
  v.OnFileOpen();
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_EQ(prompts.dialogs.size(), 1u);
}

TEST_F(FileCommandsTest, CancelInThePromptEndsNewAndOpen) {
  Record();
  const Snapshot before = Take();
  // One Cancel for each command's save prompt; neither command reaches a dialog.
  prompts.answers = {IDCANCEL, IDCANCEL};
  v.OnFileNew();
  v.OnFileOpen();
  EXPECT_EQ(prompts.boxes.size(), 2u);
  EXPECT_TRUE(prompts.dialogs.empty());
  ExpectUnchanged(before);
}

TEST_F(FileCommandsTest, YesThenACancelledSaveAsKeepsTheMelody) {
  Record();
  const Snapshot before = Take();
  // New: Yes, then Cancel in the Save As dialog.
  prompts.answers.push_back(IDYES);
  // Yes leads to Save As, since the recording has no file; its cancelled dialog ends New.
  prompts.fileChoices.push_back(std::nullopt);
  v.OnFileNew();
  ExpectUnchanged(before);
  // Open: the same, and its own dialog never comes.
  prompts.answers.push_back(IDYES);
  prompts.fileChoices.push_back(std::nullopt);
  v.OnFileOpen();
  ExpectUnchanged(before);
  // Both dialogs were Save As dialogs; Open's own never came.
  ASSERT_EQ(prompts.dialogs.size(), 2u);
  EXPECT_FALSE(prompts.dialogs[0].open);
  EXPECT_FALSE(prompts.dialogs[1].open);
}

TEST_F(FileCommandsTest, EveryCommandThatReplacesTheMelodyAsksAndACancelledSaveAsEndsIt) {
  WriteAll(Path("listed.txt"), songfile::SongFileContent("listed", 0, MelodyText(0)));
  WriteAll(Path("tune.rtttl"), "Tune:d=4,o=5,b=100:c,e,g\n");
  // The recent file list now has an entry, so the first recent-file command has a file to open.
  v.AddToRecentFileList(Path("listed.txt").toStdString());
  for (unsigned id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_IMPORT, ID_FILE_MRU_FILE1}) {
    SCOPED_TRACE(id);
    v.m_bModified = 0;
    // Unmodified, so New clears without asking before the next recording.
    v.OnCommand(ID_FILE_NEW);
    Record();  // untitled, as every fresh recording is
    ASSERT_TRUE(v.m_strSongTitle.empty());
    const Snapshot before = Take();
    prompts.boxes.clear();
    prompts.dialogs.clear();
    prompts.answers.push_back(IDYES);
    // The first answer cancels Save As; the second would answer the command's own dialog should it
    // come.
    prompts.fileChoices = {std::nullopt, Path(id == ID_FILE_IMPORT ? "tune.rtttl" : "listed.txt")};
    // Triggered through the action, the way the menu runs it.
    h.commands->action(id)->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{kSavePrompt});
    ASSERT_EQ(prompts.dialogs.size(), 1u) << "the command's own dialog never comes";
    EXPECT_FALSE(prompts.dialogs[0].open);
    ExpectUnchanged(before);
    // Cleared so the unused answer does not reach the next command.
    prompts.fileChoices.clear();
  }
}

TEST_F(FileCommandsTest, YesThenAFailedSaveAsKeepsTheMelody) {
  Record();
  const Snapshot before = Take();
  prompts.answers.push_back(IDYES);
  // Folders that do not exist, so Save As fails after the save prompt's Yes.
  prompts.fileChoices.push_back(Path("no/such/folder/x.txt"));
  v.OnFileNew();
  ASSERT_EQ(prompts.boxes.size(), 2u);  // the prompt, then the error
  EXPECT_EQ(prompts.boxes[1].flags, platform::MB_OK | platform::MB_ICONSTOP);
  EXPECT_EQ(v.m_strSongText, before.text);
  EXPECT_TRUE(SameEvents(h.Events(), before.events));
  EXPECT_EQ(v.m_bModified, 1);
  EXPECT_EQ(FrameTitle(), before.frameTitle);
}

TEST_F(FileCommandsTest, YesSavesAndTheCommandGoesOn) {
  Record();
  const std::string recorded = v.m_strSongText;
  prompts.answers.push_back(IDYES);
  // "kept" becomes kept.txt.
  prompts.fileChoices.push_back(Path("kept"));
  prompts.fileChoices.push_back(std::nullopt);  // then Open's own dialog: cancelled
  v.OnFileOpen();
  EXPECT_EQ(ReadAll(Path("kept.txt")), songfile::SongFileContent("", v.m_nPhoneType, recorded));
  ASSERT_EQ(prompts.dialogs.size(), 2u);
  // After the save, Open's own dialog came.
  EXPECT_TRUE(prompts.dialogs[1].open);
  // Saving from the prompt makes that file the current one, even though Open was then cancelled.
  EXPECT_EQ(v.m_strPathName, Path("kept.txt").toStdString());
  EXPECT_EQ(FrameTitle(), "Kanora - [kept.txt]");

  v.m_bModified = 1;
  prompts.answers.push_back(IDYES);
  // Already ending in .txt, so the name is written as typed.
  prompts.fileChoices.push_back(Path("kept2.txt"));
  v.OnFileNew();
  EXPECT_TRUE(QFile::exists(Path("kept2.txt")));
  EXPECT_TRUE(v.m_strSongText.empty());
  EXPECT_EQ(FrameTitle(), "Kanora - ");
}

// ---- New and Open ------------------------------------------------------------------

TEST_F(FileCommandsTest, OpenLoadsTheMelodyAndRemembersItsFolder) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("songs"));
  const QString file = Path("songs/summer.txt");
  const std::string text = MelodyText(2);
  WriteAll(file, songfile::SongFileContent(Sjis("夏"), 2, text));
  // Open's dialog starts in the remembered folder.
  g_transport.dataFolder = dir.path().toStdString();
  // Held before the Open; loading a melody with notes puts it up.
  v.m_nPlayButton = ButtonHeld;

  OpenFile(file);

  ASSERT_EQ(prompts.dialogs.size(), 1u);
  const platform::FileDialogRequest& r = prompts.dialogs[0];
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.title, QStringLiteral("着メロデータファイルの選択"));
  EXPECT_EQ(r.filter, QStringLiteral("Text Files(*.txt)|*.txt||"));
  EXPECT_EQ(r.flags, 0x1006u);
  EXPECT_EQ(r.startFolder, dir.path());
  EXPECT_TRUE(prompts.boxes.empty());

  EXPECT_EQ(v.m_strSongTitle, Sjis("夏"));
  EXPECT_EQ(v.m_nPhoneType, 2);
  // P207 is phone type 2, and its menu item is the one checked.
  EXPECT_TRUE(h.commands->IsChecked(ID_TYPE_P207));
  EXPECT_EQ(v.m_strSongText, text);
  EXPECT_GT(g_transport.eventCount, 0);
  EXPECT_TRUE(SameEvents(h.Events(), ReadBack(v, 2, text)));
  EXPECT_EQ(v.m_nPlayButton, ButtonUp);
  EXPECT_EQ(v.m_bModified, 0);
  EXPECT_EQ(v.m_strPathName, file.toStdString());
  EXPECT_EQ(FrameTitle(), "Kanora - [summer.txt]");
  // The folder of the file opened, not the one the dialog started in.
  EXPECT_EQ(g_transport.dataFolder, Path("songs").toStdString());

  // The next Open starts there.
  prompts.fileChoices.push_back(std::nullopt);
  v.OnFileOpen();
  EXPECT_EQ(prompts.dialogs.back().startFolder, Path("songs"));

  // New empties the melody but keeps the phone type.
  v.OnCommand(ID_FILE_NEW);
  EXPECT_TRUE(v.m_strSongText.empty());
  EXPECT_TRUE(v.m_strSongTitle.empty());
  EXPECT_TRUE(v.m_strPathName.empty());
  EXPECT_EQ(g_transport.eventCount, 0);
  EXPECT_EQ(v.m_bModified, 0);
  EXPECT_EQ(v.m_nPhoneType, 2);
  EXPECT_EQ(FrameTitle(), "Kanora - ");
}

TEST_F(FileCommandsTest, OpenOfAFileWithoutATypeLineChangesNothingAndSaveKeepsItsFile) {
  WriteAll(Path("good.txt"), songfile::SongFileContent("good", 1, MelodyText(1)));
  OpenFile(Path("good.txt"));
  ASSERT_EQ(FrameTitle(), "Kanora - [good.txt]");
  // Changes not saved yet, then the wrong file: a binary one and a plain text.
  v.m_strSongText = MelodyText(1) + MelodyText(1);
  v.m_bModified = 1;
  ASSERT_TRUE(QDir(dir.path()).mkpath("other"));
  std::string binary(100 * 1024, '\0');
  // Varied bytes over 100 KiB, with no type line among them.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = char((i * 131 + 7) % 251);
  binary[0] = 'B';  // a first line for the title to take
  binary[1] = '\n';
  WriteAll(Path("other/data.bin"), binary);
  WriteAll(Path("other/plain.txt"), "first line\r\njust some text\r\n");

  for (const QString& wrong : {Path("other/data.bin"), Path("other/plain.txt")}) {
    SCOPED_TRACE(wrong.toStdString());
    const Snapshot before = Take();
    prompts.boxes.clear();
    prompts.answers.push_back(IDNO);  // the save prompt: go on without saving
    OpenFile(wrong);
    // The save prompt, then the error.
    ASSERT_EQ(prompts.boxes.size(), 2u);
    EXPECT_EQ(prompts.boxes[1].text, kNoTypeLine);
    EXPECT_EQ(prompts.boxes[1].flags, platform::MB_OK | platform::MB_ICONSTOP);
    ExpectUnchanged(before);
  }

  // Save goes to the file the window names; the wrong files are untouched.
  prompts.answers.push_back(IDYES);
  v.OnCommand(ID_FILE_SAVE);
  // The doubled text, under the good file's title and type.
  EXPECT_EQ(ReadAll(Path("good.txt")), songfile::SongFileContent("good", 1, v.m_strSongText));
  EXPECT_EQ(ReadAll(Path("other/data.bin")), binary);
  EXPECT_EQ(ReadAll(Path("other/plain.txt")), "first line\r\njust some text\r\n");
  EXPECT_EQ(v.m_bModified, 0);
}

TEST_F(FileCommandsTest, OpenUsesTheFirst999BytesOnly) {
  // The title and type line of a file with no melody text, the part before the text.
  const std::string head = songfile::SongFileContent("long", 1, "");
  std::string text = MelodyText(1);
  while (text.size() < 1500) text += MelodyText(1);
  WriteAll(Path("long.txt"), head + text);
  OpenFile(Path("long.txt"));
  // Of the file's first 999 bytes the header takes its share and the text gets the rest: with a
  // 30-byte header, 969 bytes of text.
  EXPECT_EQ(v.m_strSongText, text.substr(0, 999 - head.size()));
  EXPECT_EQ(v.m_nPhoneType, 1);
  EXPECT_GT(g_transport.eventCount, 0);
}

TEST_F(FileCommandsTest, AFileLongerThanOpenReadsIsSavedWholeWithAWarningAndCutWithOne) {
  v.OnCommand(ID_TYPE_DOREMI);
  v.m_strSongTitle = Sjis("長い曲");
  std::string text;
  while (text.size() < 2700) text += MelodyText(0);
  v.m_strSongText = text;
  v.m_bModified = 1;
  const std::string content = songfile::SongFileContent(v.m_strSongTitle, 0, text);
  // The bytes Open leaves out of the saved file.
  const std::size_t cut = content.size() - 999;

  // Save As writes all of it, and says what the next Open will not read.
  prompts.fileChoices.push_back(Path("long.txt"));
  v.OnFileSaveAs();
  EXPECT_EQ(ReadAll(Path("long.txt")), content);
  EXPECT_EQ(v.m_bModified, 0);
  EXPECT_EQ(v.m_strPathName, Path("long.txt").toStdString());
  // Save warns as well.
  prompts.answers.push_back(IDYES);
  v.OnFileSave();
  // Save As's warning, Save's overwrite question, then Save's warning: the warnings are the first
  // and third boxes.
  ASSERT_EQ(prompts.boxes.size(), 3u);
  for (const ScriptedPrompts::Box& warning : {prompts.boxes[0], prompts.boxes[2]}) {
    EXPECT_EQ(warning.flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_TRUE(warning.text.contains(Path("long.txt")));
    EXPECT_TRUE(warning.text.contains(QString::number(content.size())));
    EXPECT_TRUE(warning.text.contains(QString::number(cut))) << warning.text.toStdString();
    // The warning must be text the file's CP932 encoding can hold.
    EXPECT_TRUE(cp932::FromUtf8(warning.text.toStdString()).has_value());
  }

  // Open reads the first 999 bytes and names how many it left out.
  prompts.boxes.clear();
  v.OnCommand(ID_FILE_NEW);
  OpenFile(Path("long.txt"));
  // Of the first 999 bytes, those after the header, whose length is the content's size less the
  // text's.
  EXPECT_EQ(v.m_strSongText, content.substr(0, 999).substr(content.size() - text.size()));
  EXPECT_EQ(v.m_strSongTitle, Sjis("長い曲"));
  EXPECT_EQ(FrameTitle(), "Kanora - [long.txt]");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  EXPECT_TRUE(prompts.boxes[0].text.contains(Path("long.txt")));
  EXPECT_TRUE(prompts.boxes[0].text.contains(QString::number(cut))) << prompts.boxes[0].text.toStdString();
  EXPECT_TRUE(cp932::FromUtf8(prompts.boxes[0].text.toStdString()).has_value());

  // A file of exactly 999 bytes is read whole, without a word.
  prompts.boxes.clear();
  // Exactly 999 bytes: read whole, with no warning.
  WriteAll(Path("fits.txt"), content.substr(0, 999));
  OpenFile(Path("fits.txt"));
  EXPECT_EQ(FrameTitle(), "Kanora - [fits.txt]");
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts().join("|").toStdString();
}

TEST_F(FileCommandsTest, OpenTakesTheResolutionOfTheReaderAndChecksTheType) {
  // The type commands of Do-Re-Mi and P207 set 2 ticks per sixteenth, those of P206
  // and T keep what was there; the reader's own resolution comes last in every case.
  const struct {
    int type;
    unsigned id;
    int ticksPerSixteenth;
  } cases[] = {{1, ID_TYPE_P206, 1}, {3, ID_TYPE_T, 1}, {2, ID_TYPE_P207, 2}, {0, ID_TYPE_DOREMI, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Do-Re-Mi, then P206 and 2 ticks per sixteenth: for P206 and T an Open that kept the old
    // value would leave 2, not the reader's 1.
    v.OnCommand(ID_TYPE_DOREMI);
    v.OnCommand(ID_TYPE_P206);
    v.m_nTicksPerSixteenth = 2;
    const QString file = Path(QStringLiteral("type%1.txt").arg(c.type));
    WriteAll(file, songfile::SongFileContent("t", c.type, MelodyText(c.type)));
    OpenFile(file);
    EXPECT_EQ(v.m_nPhoneType, c.type);
    EXPECT_EQ(v.m_nTicksPerSixteenth, c.ticksPerSixteenth);
    EXPECT_EQ(v.m_strSongText, MelodyText(c.type));
    // Only the radio item of the file's type is checked.
    for (unsigned id : RadioItems(RadioGroup::PhoneType))
      EXPECT_EQ(h.commands->IsChecked(id), id == c.id) << id;
  }
}

TEST_F(FileCommandsTest, OpenOfAMelodyWithoutNotesLeavesThePlayButton) {
  WriteAll(Path("empty.txt"), songfile::SongFileContent("quiet", 3, ""));
  // With no events, Open does not put the button up.
  v.m_nPlayButton = ButtonHeld;
  OpenFile(Path("empty.txt"));
  EXPECT_EQ(g_transport.eventCount, 0);
  EXPECT_EQ(v.m_nPlayButton, ButtonHeld);
  EXPECT_EQ(FrameTitle(), "Kanora - [empty.txt]");
}

TEST_F(FileCommandsTest, OpenReadsFilesAsLinuxEditorsSaveThemAndSaveWritesKanorasForm) {
  // 曲 ends in 0xC8, the byte a bare LF once took for the line's CR.
  const std::string title = Sjis("夏の曲");
  const std::string own = songfile::SongFileContent(title, 2, MelodyText(2));
  const auto lineEnds = [](std::string bytes, const char* end) {
    // The search starts over from the beginning after each replacement.
    for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.replace(at, 2, end);
    return bytes;
  };
  const QString kSavesAs = QStringLiteral("\n保存するときはシフトJIS、改行CR LFで書き込みます。");
  const struct {
    const char* name;
    std::string bytes;
    QString notice;  // empty: no message at all
  } cases[] = {
      {"crlf.txt", own, QString()},
      {"lf.txt", lineEnds(own, "\n") + "\n", QStringLiteral("このファイルは改行LFで書かれています。") + kSavesAs},
      {"cr.txt", lineEnds(own, "\r"), QStringLiteral("このファイルは改行CRで書かれています。") + kSavesAs},
      {"utf8.txt", lineEnds(cp932::ToUtf8(own), "\n"),
       QStringLiteral("このファイルはUTF-8、改行LFで書かれています。") + kSavesAs},
      {"utf8bom.txt", "\xEF\xBB\xBF" + cp932::ToUtf8(own),
       QStringLiteral("このファイルはUTF-8で書かれています。") + kSavesAs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    v.OnCommand(ID_FILE_NEW);
    v.OnCommand(ID_TYPE_DOREMI);
    prompts.boxes.clear();
    WriteAll(Path(c.name), c.bytes);
    OpenFile(Path(c.name));
    EXPECT_EQ(v.m_strSongTitle, title);
    EXPECT_EQ(v.m_nPhoneType, 2);
    // An LF at the end of the file is a line end of the melody text, as CR LF would be.
    const std::string trailing = std::string(c.name) == "lf.txt" ? "\r\n" : "";
    EXPECT_EQ(v.m_strSongText, MelodyText(2) + trailing);
    EXPECT_TRUE(SameEvents(h.Events(), ReadBack(v, 2, MelodyText(2))));
    EXPECT_EQ(FrameTitle(), QStringLiteral("Kanora - [%1]").arg(c.name));
    if (c.notice.isEmpty()) {
      EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts().join("|").toStdString();
    } else {
      ASSERT_EQ(prompts.boxes.size(), 1u);
      EXPECT_EQ(prompts.boxes[0].text, c.notice);
      EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONINFORMATION);
    }

    // Saved again, it is Kanora's own file, with the whole title.
    prompts.answers.push_back(IDYES);
    v.OnCommand(ID_FILE_SAVE);
    // Saved again, the file is in CP932 with CR LF, whatever it was read from.
    EXPECT_EQ(ReadAll(Path(c.name)), songfile::SongFileContent(title, 2, MelodyText(2) + trailing));
  }
}

TEST_F(FileCommandsTest, ADoReMiMelodySavedAsTSeriesKeepsItsSpeed) {
  // ド ミ as eighths, ソ a quarter, ド an eighth: 2 ticks per sixteenth once read.
  WriteAll(Path("doremi.txt"),
           songfile::SongFileContent("t", 0, Sjis("ド--ミ--ソ----ド2--")));
  OpenFile(Path("doremi.txt"));
  // Do-Re-Mi's text sets 2 ticks per sixteenth when read.
  ASSERT_EQ(v.m_nTicksPerSixteenth, 2);
  v.OnCommand(ID_TYPE_T);
  // Switching type turns the melody into the T series' own notation.
  EXPECT_EQ(v.m_strSongText, "135080");
  prompts.fileChoices.push_back(Path("t.txt"));
  v.OnCommand(ID_FILE_SAVE_AS);
  v.OnCommand(ID_FILE_NEW);
  OpenFile(Path("t.txt"));
  ASSERT_EQ(v.m_nPhoneType, 3);
  // The T series reads at 1 tick per sixteenth, so the notes keep their places only if the
  // conversion halved the ticks.
  ASSERT_EQ(v.m_nTicksPerSixteenth, 1);
  // The notes start at the same sixteenths as before: 0, 2, 4 and 8.
  std::vector<std::pair<int, int>> sounded;
  for (const NoteEvent& e : h.Events())
    if (e.velocity != 0) sounded.push_back({e.note, e.tick});
  // Notes 60, 64, 67 and 72 at sixteenths 0, 2, 4 and 8.
  EXPECT_EQ(sounded, (std::vector<std::pair<int, int>>{{60, 0}, {64, 2}, {67, 4}, {72, 8}}));
}

TEST_F(FileCommandsTest, OpenReadsOnlyRegularFilesAndNeverBlocks) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("folder.txt"));
  const QString fifo = Path("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  WriteAll(Path("cur.txt"), songfile::SongFileContent("cur", 0, MelodyText(0)));
  OpenFile(Path("cur.txt"));
  // Unmodified, so no save prompt comes before each dialog.
  v.m_bModified = 0;

  // Should the command block on the FIFO, a writer comes along and lets it go, and
  // the test fails instead of hanging.
  std::atomic<bool> finished{false}, rescued{false};
  // Waits up to 100 times 50 ms, five seconds; then opening the write end lets a read open that
  // blocks on the FIFO return, and with no reader the nonblocking open just fails.
  std::thread watchdog([&] {
    for (int i = 0; i < 100 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (finished) return;
    rescued = true;
    const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });

  struct Case {
    QString path;
    QString kind;
  } cases[] = {{Path("folder.txt"), "フォルダ"},
               {fifo, "名前付きパイプ"},
               {"/dev/null", "デバイス"},
               {Path("gone.txt"), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const Snapshot before = Take();
    prompts.boxes.clear();
    OpenFile(c.path);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONSTOP);
    EXPECT_TRUE(prompts.boxes[0].text.contains(c.path));
    EXPECT_TRUE(prompts.boxes[0].text.contains(c.kind));
    ExpectUnchanged(before);
  }
  finished = true;
  watchdog.join();
  // The watchdog had to step in only if Open blocked.
  EXPECT_FALSE(rescued) << "Open blocked on a FIFO";
}

TEST_F(FileCommandsTest, AFolderTooLongToRememberLeavesDataFolderAsItWas) {
  QString folder = dir.path();
  // Three folders of 100 letters each: more than 300 characters past the temporary folder.
  for (int i = 0; i < 3; ++i) folder += QLatin1Char('/') + QString(100, QLatin1Char('a' + i));
  ASSERT_TRUE(QDir().mkpath(folder));
  WriteAll(folder + "/deep.txt", songfile::SongFileContent("deep", 0, MelodyText(0)));
  g_transport.dataFolder = "/previous";
  OpenFile(folder + "/deep.txt");
  EXPECT_EQ(FrameTitle(), "Kanora - [deep.txt]");
  // The file opens, but the remembered folder stays as it was.
  EXPECT_EQ(g_transport.dataFolder, "/previous");
}

// ---- as a user does it ---------------------------------------------------------------

TEST_F(FileCommandsTest, RecordSaveNewOpenGivesTheSameMelodyBack) {
  for (unsigned type : RadioItems(RadioGroup::PhoneType)) {
    SCOPED_TRACE(type);
    // Each phone type's radio command in turn, recorded, saved and opened again.
    v.OnCommand(type);
    Record();
    v.m_strSongTitle = Sjis("テスト曲");
    const std::string text = v.m_strSongText;
    const int phoneType = v.m_nPhoneType;
    // What the melody text holds; a key sequence may keep less than was played (its
    // last note needs a following key).
    const std::vector<NoteEvent> events = ReadBack(v, phoneType, text);
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(events.empty());

    const QString file = Path(QStringLiteral("tune%1").arg(type));
    prompts.fileChoices.push_back(file);
    v.OnCommand(ID_FILE_SAVE_AS);
    v.OnCommand(ID_FILE_NEW);
    ASSERT_EQ(g_transport.eventCount, 0);
    // A different type before Open, so the type must come from the file.
    v.OnCommand(ID_TYPE_DOREMI);
    // Save As added the extension.
    OpenFile(file + ".txt");

    EXPECT_EQ(v.m_strSongText, text);
    EXPECT_EQ(v.m_strSongTitle, Sjis("テスト曲"));
    EXPECT_EQ(v.m_nPhoneType, phoneType);
    EXPECT_TRUE(SameEvents(h.Events(), events));
    EXPECT_EQ(v.m_bModified, 0);
    EXPECT_EQ(v.m_nPlayButton, ButtonUp);
  }
  // No box in any round: no question, warning or error.
  EXPECT_TRUE(prompts.boxes.empty());
}

}  // namespace

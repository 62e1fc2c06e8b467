// The recent-file list of the file menu: which files it holds and in which order, the
// menu items it shows, choosing one, a file that is gone, the greying while the
// transport runs, and the list surviving a restart through the real settings file.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "files/SongFile.h"
#include "platform/Registry.h"
#include "tests/support/ConfigHome.h"
#include "tests/support/Menus.h"
#include "tests/doubles/ViewHarness.h"
#include "view/CommandIds.h"
#include "view/RecentFileList.h"

namespace {

using platform::IDCANCEL;
using platform::IDNO;

const QString kSavePrompt = QStringLiteral("現在のデータをファイル保存しますか？");
const QString kNoTypeLine = QStringLiteral("携帯電話タイプが未指定のため読み込めません。");
const QStringList kFileMenuHead = {"新規作成(&N)\tCtrl+N", "開く(&O)...\tCtrl+O", "",
                                   "上書き保存(&S)\tCtrl+S", "名前を付けて保存(&A)...", "",
                                   "インポート(&I)...", "エクスポート(&E)...", ""};

using testsupport::Captions;

// The file menu as it should read with these recent-file items.
QStringList FileMenuWith(const QStringList& recent) {
  QStringList menu = kFileMenuHead;
  if (!recent.isEmpty()) menu << recent << QString();
  return menu << QStringLiteral("終了(&X)");
}

void WriteMelody(const QString& path, const std::string& title) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const std::string bytes = songfile::SongFileContent(title, 0, "");
  f.write(bytes.data(), qint64(bytes.size()));
}

class RecentFilesTest : public ::testing::Test {
 protected:
  ViewHarness h;
  CKanoraView& v = *h.view;
  ScriptedPrompts& prompts = h.prompts;
  QTemporaryDir dir;

  QString Path(const QString& name) const { return dir.filePath(name); }
  QStringList FileMenu() const { return Captions(h.commands->menu(0)); }
  void Open(const QString& path) {
    prompts.fileChoices.push_back(path);
    v.OnCommand(ID_FILE_OPEN);
  }
  void SaveAs(const QString& path) {
    prompts.fileChoices.push_back(path);
    v.OnCommand(ID_FILE_SAVE_AS);
  }
  // Chooses the item of the file menu, as a click on it does.
  void Choose(unsigned slot) { h.commands->action(slot)->trigger(); }
};

}  // namespace

TEST(RecentFileList, KeepsFourMostRecentFirstEachOnce) {
  struct Step {
    const char* op;  // "add", "append", "remove"
    const char* path;
    std::vector<std::string> after;
  } steps[] = {
      {"add", "/m/a.txt", {"/m/a.txt"}},
      {"add", "/m/b.txt", {"/m/b.txt", "/m/a.txt"}},
      {"add", "/m/a.txt", {"/m/a.txt", "/m/b.txt"}},  // moves up, not twice
      {"add", "", {"/m/a.txt", "/m/b.txt"}},          // no file
      {"add", "/m/c.txt", {"/m/c.txt", "/m/a.txt", "/m/b.txt"}},
      {"add", "/m/d.txt", {"/m/d.txt", "/m/c.txt", "/m/a.txt", "/m/b.txt"}},
      {"add", "/m/e.txt", {"/m/e.txt", "/m/d.txt", "/m/c.txt", "/m/a.txt"}},  // oldest goes
      {"add", "/m/a.txt", {"/m/a.txt", "/m/e.txt", "/m/d.txt", "/m/c.txt"}},  // last moves up
      {"remove", "/m/d.txt", {"/m/a.txt", "/m/e.txt", "/m/c.txt"}},
      {"remove", "/m/x.txt", {"/m/a.txt", "/m/e.txt", "/m/c.txt"}},
      {"append", "/m/e.txt", {"/m/a.txt", "/m/e.txt", "/m/c.txt"}},  // a stored repeat
      {"append", "/m/f.txt", {"/m/a.txt", "/m/e.txt", "/m/c.txt", "/m/f.txt"}},
      {"append", "/m/g.txt", {"/m/a.txt", "/m/e.txt", "/m/c.txt", "/m/f.txt"}},  // full
  };
  RecentFileList list;
  for (const Step& s : steps) {
    const std::string op = s.op;
    if (op == "add") list.Add(s.path);
    if (op == "append") list.Append(s.path);
    if (op == "remove") list.Remove(s.path);
    EXPECT_EQ(list.entries(), s.after) << op << " " << s.path;
  }
  EXPECT_EQ(list.At(3), "/m/f.txt");
  EXPECT_EQ(list.At(4), std::nullopt);
}

TEST(RecentFileList, CaptionsAreNumberedNamesThatTellEntriesApart) {
  EXPECT_EQ(RecentFileCaptions({"/m/a.txt", "/n/b.txt"}),
            (std::vector<std::string>{"&1 a.txt", "&2 b.txt"}));
  // Two of one name show where they are; an "&" is shown, not taken as a mnemonic.
  EXPECT_EQ(RecentFileCaptions({"/m/song.txt", "/n/R&B.txt", "/n/song.txt", "/x/y.txt"}),
            (std::vector<std::string>{"&1 /m/song.txt", "&2 R&&B.txt", "&3 /n/song.txt",
                                      "&4 y.txt"}));
}

TEST_F(RecentFilesTest, TheFileMenuListsFilesOpenedAndSavedMostRecentFirst) {
  // A fresh start lists none, and adds no separator.
  EXPECT_EQ(FileMenu(), FileMenuWith({}));
  for (const char* name : {"a.txt", "c.txt"}) WriteMelody(Path(name), name);

  Open(Path("a.txt"));
  EXPECT_EQ(FileMenu(), FileMenuWith({"&1 a.txt"}));
  SaveAs(Path("b.txt"));
  Open(Path("c.txt"));
  Open(Path("a.txt"));
  EXPECT_EQ(FileMenu(), FileMenuWith({"&1 a.txt", "&2 c.txt", "&3 b.txt"}));
  SaveAs(Path("d.txt"));
  SaveAs(Path("e"));  // saved as e.txt
  EXPECT_EQ(FileMenu(), FileMenuWith({"&1 e.txt", "&2 d.txt", "&3 a.txt", "&4 c.txt"}));
  EXPECT_EQ(v.recentFiles().entries().front(), Path("e.txt").toStdString());

  // Export writes no melody file: the list stays.
  prompts.fileChoices.push_back(Path("out.mid"));
  v.OnCommand(ID_FILE_EXPORT);
  ASSERT_TRUE(QFile::exists(Path("out.mid")));
  // Nor does a Save As that is cancelled, or an Open of a file that is no melody file.
  SaveAs(QString());
  QFile other(Path("notes.txt"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("just notes\n");
  other.close();
  Open(Path("notes.txt"));
  EXPECT_EQ(prompts.texts(), QStringList{kNoTypeLine});
  EXPECT_EQ(FileMenu(), FileMenuWith({"&1 e.txt", "&2 d.txt", "&3 a.txt", "&4 c.txt"}));
}

TEST_F(RecentFilesTest, ChoosingAnEntryOpensItAsOpenDoes) {
  WriteMelody(Path("a.txt"), "A");
  WriteMelody(Path("b.txt"), "B");
  Open(Path("a.txt"));
  Open(Path("b.txt"));
  v.m_strSongTitle = "changed";
  v.m_strSongText = "1234";
  v.m_bModified = 1;

  // The same question as Open; Cancel leaves everything as it was.
  prompts.answers = {IDCANCEL};
  Choose(ID_FILE_MRU_FILE2);
  EXPECT_EQ(prompts.texts(), QStringList{kSavePrompt});
  EXPECT_EQ(prompts.boxes[0].flags, platform::MB_YESNOCANCEL | platform::MB_ICONINFORMATION);
  EXPECT_EQ(v.m_strSongText, "1234");
  EXPECT_EQ(v.m_strPathName, Path("b.txt").toStdString());

  // No: the file is loaded and becomes the current one, at the top of the list.
  prompts.answers = {IDNO};
  Choose(ID_FILE_MRU_FILE2);
  EXPECT_EQ(v.m_strSongTitle, "A");
  EXPECT_EQ(v.m_strPathName, Path("a.txt").toStdString());
  EXPECT_EQ(v.m_bModified, 0);
  EXPECT_EQ(h.frame->windowTitle(), "Kanora - [a.txt]");
  EXPECT_EQ(g_transport.dataFolder, dir.path().toStdString());
  EXPECT_EQ(prompts.dialogs.size(), 2u) << "no file dialog for a recent file";
  EXPECT_EQ(FileMenu(), FileMenuWith({"&1 a.txt", "&2 b.txt"}));

  // A file there that is no melody file gets Open's message and stays listed.
  QFile b(Path("b.txt"));
  ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
  b.write("no type line\n");
  b.close();
  prompts.boxes.clear();
  Choose(ID_FILE_MRU_FILE2);
  EXPECT_EQ(prompts.texts(), QStringList{kNoTypeLine});
  EXPECT_EQ(v.m_strSongTitle, "A");
  EXPECT_EQ(FileMenu(), FileMenuWith({"&1 a.txt", "&2 b.txt"}));
}

TEST_F(RecentFilesTest, AFileThatIsGoneLeavesTheListWithAMessageThatNamesIt) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    WriteMelody(Path(name), name);
    Open(Path(name));
  }
  v.m_strSongTitle = "unsaved";
  v.m_bModified = 1;
  ASSERT_TRUE(QFile::remove(Path("b.txt")));

  Choose(ID_FILE_MRU_FILE2);
  ASSERT_EQ(prompts.boxes.size(), 1u) << "no question about saving a melody that stays";
  EXPECT_EQ(prompts.boxes[0].text,
            Path("b.txt") + QStringLiteral("\nが見つかりません。\n最近使ったファイルの一覧から外しました。"));
  EXPECT_EQ(prompts.boxes[0].flags, platform::MB_OK | platform::MB_ICONSTOP);
  EXPECT_EQ(v.m_strSongTitle, "unsaved");
  EXPECT_EQ(v.m_strPathName, Path("c.txt").toStdString());
  EXPECT_EQ(FileMenu(), FileMenuWith({"&1 c.txt", "&2 a.txt"}));

  // Stored without it: its place is written empty, so that it does not come back.
  prompts.answers = {IDNO};
  EXPECT_TRUE(h.Close());
  EXPECT_EQ(h.registry.Text("File1"), Path("c.txt").toStdString());
  EXPECT_EQ(h.registry.Text("File2"), Path("a.txt").toStdString());
  EXPECT_EQ(h.registry.Text("File3"), "");
  EXPECT_EQ(h.registry.Text("File4"), "");
}

TEST_F(RecentFilesTest, AStoreThatRefusesTheListAtExitIsReportedOnceWithTheTen) {
  WriteMelody(Path("a.txt"), "A");
  Open(Path("a.txt"));
  h.registry.refuseWrites = true;
  v.OnDestroy();
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("レジストリの書き込みに失敗しました。")});
  EXPECT_EQ(h.registry.writeOrder.size(), 12u + 4u) << "the ten and more, then the list";
  EXPECT_EQ(h.registry.openKeys, 0);
}

TEST_F(RecentFilesTest, TheEntriesAreGreyedWhileTheTransportRuns) {
  WriteMelody(Path("a.txt"), "A");
  WriteMelody(Path("b.txt"), "B");
  Open(Path("a.txt"));
  Open(Path("b.txt"));
  for (void (ViewHarness::*start)() : {&ViewHarness::ClickRecord, &ViewHarness::ClickMetronome}) {
    (h.*start)();
    emit h.commands->menu(0)->aboutToShow();
    EXPECT_FALSE(h.commands->IsEnabled(ID_FILE_MRU_FILE1));
    EXPECT_FALSE(h.commands->IsEnabled(ID_FILE_MRU_FILE2));
    // Its key path does nothing either.
    h.commands->Dispatch(ID_FILE_MRU_FILE2);
    EXPECT_EQ(v.m_strPathName, Path("b.txt").toStdString());
    h.ClickStop();
    emit h.commands->menu(0)->aboutToShow();
    EXPECT_TRUE(h.commands->IsEnabled(ID_FILE_MRU_FILE2));
  }
  v.m_bModified = 0;  // the stopped recording, which would be asked about
  h.commands->Dispatch(ID_FILE_MRU_FILE2);
  EXPECT_EQ(v.m_strPathName, Path("a.txt").toStdString());
  // A slot with no entry does nothing.
  const std::string before = v.m_strPathName;
  h.commands->Dispatch(ID_FILE_MRU_FILE4);
  EXPECT_EQ(v.m_strPathName, before);
  EXPECT_TRUE(prompts.boxes.empty());
}

// ---- across a restart, through the real settings file ---------------------------------

namespace {

class RecentFilesRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQApplication();
    ASSERT_TRUE(m_data.isValid());
  }
  QString File() const { return m_config.settingsFile(); }
  QString Data(const QString& name) const { return m_data.filePath(name); }

  testsupport::ConfigHome m_config;
  QTemporaryDir m_data;
};

}  // namespace

TEST_F(RecentFilesRestart, TheListComesBackInItsOwnGroupBesideTheTenValues) {
  WriteMelody(Data("a.txt"), "A");
  {
    auto store = platform::CreateSettingsRegistry();
    ViewHarness h(true, store.get());
    h.prompts.fileChoices = {Data("a.txt"), Data("b.txt")};
    h.view->OnCommand(ID_FILE_OPEN);
    h.view->OnCommand(ID_FILE_SAVE_AS);
    h.view->OnDestroy();
    EXPECT_TRUE(h.prompts.boxes.empty()) << h.prompts.texts().join('|').toStdString();
  }
  {
    QSettings file(File(), QSettings::IniFormat);
    EXPECT_EQ(file.value("RecentFiles/File1").toString(), Data("b.txt"));
    EXPECT_EQ(file.value("RecentFiles/File2").toString(), Data("a.txt"));
    EXPECT_FALSE(file.contains("File1")) << "not among the ten values";
    EXPECT_EQ(file.value("tempo").toString(), "120") << "the ten are stored as before";
  }

  auto store = platform::CreateSettingsRegistry();
  ViewHarness again(true, store.get());
  EXPECT_EQ(Captions(again.commands->menu(0)), FileMenuWith({"&1 b.txt", "&2 a.txt"}));
  again.commands->action(ID_FILE_MRU_FILE2)->trigger();
  EXPECT_EQ(again.view->m_strSongTitle, "A");
  EXPECT_EQ(again.view->m_strPathName, Data("a.txt").toStdString());
}

TEST_F(RecentFilesRestart, AHandEditedListKeepsItsFilesInOrderOnce) {
  {
    ASSERT_TRUE(QDir().mkpath(m_config.path() + QStringLiteral("/Vestrel")));
    QSettings file(File(), QSettings::IniFormat);
    file.setValue("RecentFiles/File1", Data("x.txt"));
    file.setValue("RecentFiles/File2", "");
    file.setValue("RecentFiles/File3", Data("x.txt"));
    file.setValue("RecentFiles/File4", Data("y.txt"));
    file.setValue("File1", Data("not-a-recent-file.txt"));  // the ten's group is another
  }
  auto store = platform::CreateSettingsRegistry();
  ViewHarness h(true, store.get());
  EXPECT_EQ(h.view->recentFiles().entries(),
            (std::vector<std::string>{Data("x.txt").toStdString(), Data("y.txt").toStdString()}));
}

// A name that is not UTF-8 is kept as its bytes through the list, the settings file and
// a restart; the menu shows it decoded as the file dialog shows names.
TEST_F(RecentFilesRestart, ANameThatIsNotUtf8IsKeptAsItsBytesAndOpensFromTheList) {
  const std::string name = "caf\xE9 \xFF.txt";
  const std::string path = QFile::encodeName(m_data.path()).toStdString() + "/" + name;
  {
    const std::string bytes = songfile::SongFileContent("latin", 3, "");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  {
    auto store = platform::CreateSettingsRegistry();
    ViewHarness h(true, store.get());
    h.view->OpenMelodyFile(path);
    ASSERT_EQ(h.view->m_strSongTitle, "latin");
    EXPECT_EQ(h.view->m_strPathName, path);
    EXPECT_EQ(g_transport.dataFolder, QFile::encodeName(m_data.path()).toStdString());
    EXPECT_EQ(h.frame->windowTitle(), QStringLiteral("Kanora - [%1]").arg(QFile::decodeName(name.c_str())));
    EXPECT_TRUE(h.Close());
  }
  auto store = platform::CreateSettingsRegistry();
  ViewHarness again(true, store.get());
  ASSERT_EQ(again.view->recentFiles().entries(), std::vector<std::string>{path});
  EXPECT_EQ(Captions(again.commands->menu(0)),
            FileMenuWith({QStringLiteral("&1 ") + QFile::decodeName(name.c_str())}));
  again.commands->action(ID_FILE_MRU_FILE1)->trigger();
  EXPECT_TRUE(again.prompts.boxes.empty()) << again.prompts.texts().join('|').toStdString();
  EXPECT_EQ(again.view->m_strSongTitle, "latin");
  EXPECT_EQ(again.view->m_nPhoneType, 3);
  EXPECT_EQ(again.view->m_strPathName, path);
  EXPECT_EQ(again.view->recentFiles().entries(), std::vector<std::string>{path});
}

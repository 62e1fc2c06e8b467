// Run-time module loading as the program loads KANORA.DLL: what it refuses, and the
// search for a bare name beside the program, then in the current folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/Modules.h"

namespace {

// Built once on first call and never deleted; argc and argv are static because QCoreApplication
// keeps referring to them for as long as it lives.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "platform_modules_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

TEST(Modules, RefusesWhatItCannotLoad) {
  EXPECT_EQ(platform::LoadLibraryExA(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(platform::LoadLibraryExA("", nullptr, 0), nullptr);
  EXPECT_EQ(platform::LoadLibraryExA("/nonexistent/KANORA.DLL", nullptr, 0), nullptr);
  EXPECT_EQ(platform::LoadLibraryExA("NO_SUCH_LIBRARY.DLL", nullptr, 0), nullptr);
  EXPECT_EQ(platform::GetProcAddress(nullptr, "timeProc"), nullptr);
  EXPECT_FALSE(platform::FreeLibrary(nullptr));
}

// The search for a bare name, run in a copy of a small program that loads the way
// Kanora does, placed in a folder of the test's choosing.
TEST(Modules, BareNameIsSearchedBesideTheProgramThenInTheCurrentFolder) {
  App();
  // Which copy the probe should report loading; None means it printed an empty loaded= line.
  enum Where { None, ProgramFolder, CurrentFolder, SubFolder };
  struct Case {
    const char* what;
    bool inProgramFolder;
    // Overwrites the program folder's copy with a file that is not a library; that case expects
    // None even though the current folder holds a good copy.
    bool brokenInProgramFolder;
    bool inCurrentFolder;
    const char* name;
    Where expected;
  } cases[] = {
      {"both folders: the program's own wins", true, false, true, "KANORA.DLL", ProgramFolder},
      {"beside the program only", true, false, false, "KANORA.DLL", ProgramFolder},
      {"current folder only", false, false, true, "KANORA.DLL", CurrentFolder},
      {"neither", false, false, false, "KANORA.DLL", None},
      {"the first file found decides, even when broken", false, true, true, "KANORA.DLL",
       None},
      {"a name with a slash is taken as given", true, false, true, "sub/KANORA.DLL", SubFolder},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir programDir, currentDir;
    ASSERT_TRUE(programDir.isValid() && currentDir.isValid());
    // The probe runs from programDir, so its ProgramFolder() is that folder and not the test
    // binary's.
    const QString probe = programDir.filePath("probe");
    ASSERT_TRUE(QFile::copy(MODULE_PROBE_PATH, probe));
    QFile::setPermissions(probe, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (c.inProgramFolder) {
      ASSERT_TRUE(QFile::copy(KANORA_DLL_PATH, programDir.filePath("KANORA.DLL")));
    }
    if (c.brokenInProgramFolder) {
      // WriteOnly truncates, so the good copy made just above becomes the bad text.
      QFile broken(programDir.filePath("KANORA.DLL"));
      ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
      broken.write("MZ not a library");
    }
    if (c.inCurrentFolder) {
      ASSERT_TRUE(QFile::copy(KANORA_DLL_PATH, currentDir.filePath("KANORA.DLL")));
    }
    // sub/KANORA.DLL exists in every case, so the cases with a bare name also show that the search
    // never descends into sub.
    ASSERT_TRUE(QDir(currentDir.path()).mkdir("sub"));
    ASSERT_TRUE(QFile::copy(KANORA_DLL_PATH, currentDir.filePath("sub/KANORA.DLL")));

    QProcess run;
    // The working directory is the current folder searched second, and it also resolves the
    // relative name sub/KANORA.DLL.
    run.setWorkingDirectory(currentDir.path());
    run.start(probe, {c.name});
    ASSERT_TRUE(run.waitForFinished(30000));
    ASSERT_EQ(run.exitCode(), 0);
    // The probe prints folder=, loaded=, timeProc= and freed= in that order; the trailing newline
    // adds an empty fifth element.
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split('\n');
    ASSERT_GE(lines.size(), 4) << run.readAllStandardError().toStdString();

    auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
    // mid(7) drops the seven characters of "folder="; canonical paths let symlinked temporary
    // folders compare equal.
    EXPECT_EQ(canonical(lines[0].mid(7)), canonical(programDir.path()));  // folder=
    QString expected;
    switch (c.expected) {
      case None: break;
      case ProgramFolder: expected = canonical(programDir.filePath("KANORA.DLL")); break;
      case CurrentFolder: expected = canonical(currentDir.filePath("KANORA.DLL")); break;
      case SubFolder: expected = canonical(currentDir.filePath("sub/KANORA.DLL")); break;
    }
    const QString loaded = lines[1].mid(7);  // loaded=
    // A relative l_name is resolved against the current folder, while an absolute one passes
    // through filePath unchanged; an empty line maps to a null QString, equal to the None case's
    // untouched expected.
    EXPECT_EQ(loaded.isEmpty() ? QString() : canonical(QDir(currentDir.path()).filePath(loaded)),
              expected);
    // timeProc and freed read 1 only when some module was loaded.
    const bool found = c.expected != None;
    EXPECT_EQ(lines[2], found ? "timeProc=1" : "timeProc=0");
    EXPECT_EQ(lines[3], found ? "freed=1" : "freed=0");
  }
}

}  // namespace

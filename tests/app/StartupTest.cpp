// Finding KANORA.DLL at start-up: the real program run as a user would run it, with
// its message boxes written to a log instead of the screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "CKanoraView.h"
#include "QtApp.h"
#include "ViewHarness.h"

namespace {

const QString kMissingMessage = QStringLiteral("KANORA.DLLが存在しないので、Kanoraが実行できません。");

struct ProgramRun {
  int exitCode = -1;
  QString log;
};

// Runs a copy of the program from `cwd` with a fresh settings store; a program still
// running after `seconds` is ended by the test.
ProgramRun RunProgram(const QString& program, const QString& cwd, const QString& configHome,
               int seconds, const QStringList& arguments = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString logPath = configHome + QStringLiteral("/prompts.log");
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
  env.insert(QStringLiteral("KANORA_PROMPT_LOG"), logPath);
  env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(cwd);
  p.start(program, arguments);
  ProgramRun run;
  if (!p.waitForStarted(10000)) return run;
  if (p.waitForFinished(seconds * 1000)) {
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  } else {
    p.kill();
    p.waitForFinished(5000);
  }
  QFile log(logPath);
  if (log.open(QIODevice::ReadOnly)) run.log = QString::fromUtf8(log.readAll());
  return run;
}

bool CopyFile(const QString& from, const QString& to) {
  QFile::remove(to);
  return QFile::copy(from, to) &&
         QFile::setPermissions(to, QFile::permissions(from));
}

TEST(Startup, WithoutTheLibraryAnywhereTheProgramSaysSoAndExitsWithOne) {
  EnsureQApplication();
  QTemporaryDir installed, cwd, config;
  const QString program = installed.path() + QStringLiteral("/kanora");
  ASSERT_TRUE(CopyFile(QStringLiteral(KANORA_PROGRAM), program));
  const ProgramRun run = RunProgram(program, cwd.path(), config.path(), 30);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.log.contains(kMissingMessage)) << run.log.toStdString();
  EXPECT_TRUE(run.log.startsWith(QStringLiteral("Kanora\t16\t"))) << run.log.toStdString();
}

TEST(Startup, TheLibraryInTheCurrentFolderMakesItTheLibraryFolder) {
  QTemporaryDir cwd;
  ASSERT_TRUE(CopyFile(QStringLiteral(KANORA_TIMER_LIBRARY), cwd.path() + QStringLiteral("/KANORA.DLL")));
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(cwd.path()));
  {
    ViewHarness h(false);
    g_transport.timerCallback = nullptr;
    g_transport.dllFolder = "/some/folder/stored/last/time";
    std::free(h.view->m_pEvents);
    h.view->m_pEvents = nullptr;
    EXPECT_EQ(h.view->OnCreate(), 0);
    EXPECT_EQ(g_transport.dllFolder, QDir(cwd.path()).canonicalPath().toStdString());
    EXPECT_NE(g_transport.timerLibrary, nullptr);
    EXPECT_NE(g_transport.timerCallback, nullptr);
    EXPECT_NE(h.view->m_pEvents, nullptr);
    EXPECT_TRUE(h.prompts.boxes.empty());
    h.view->OnDestroy();
  }
  QDir::setCurrent(previous);
}

TEST(Startup, ANameThatIsNoRegularFileEndsTheStartAtOnce) {
  EnsureQApplication();
  QTemporaryDir cwd, config;
  const QString fifo = cwd.filePath(QStringLiteral("melody.txt"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QDir(cwd.path()).mkdir(QStringLiteral("folder.txt")));
  for (const QString& name : {fifo, cwd.filePath(QStringLiteral("folder.txt")), QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(name.toStdString());
    // Waiting for a writer on the FIFO would hold the program until the test ends it.
    const ProgramRun run = RunProgram(QStringLiteral(KANORA_PROGRAM), cwd.path(), config.path(), 20, {name});
    EXPECT_EQ(run.exitCode, 1) << "the program did not end by itself";
    EXPECT_EQ(run.log.toStdString(),
              QStringLiteral("Kanora\t16\t%1\\nを開くことができません。\n").arg(name).toStdString());
    QFile::remove(config.path() + QStringLiteral("/prompts.log"));
  }
}

}  // namespace

// Finding KANORA.DLL at start-up: the real program run as a user would run it, with
// its message boxes written to a log instead of the screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "view/CKanoraView.h"
#include "tests/doubles/QtApp.h"
#include "tests/doubles/ViewHarness.h"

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

// A file's name that is not UTF-8 reaches the program as its bytes. The file holds no
// type line: Open's message in the log shows that it was found and read, and the
// program goes on running.
TEST(Startup, ANameThatIsNotUtf8OnTheCommandLineIsOpened) {
  EnsureQApplication();
  QTemporaryDir cwd, config;
  {
    FILE* f = std::fopen((QFile::encodeName(cwd.path()) + "/caf\xE9.txt").constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("just notes\r\n", f);
    std::fclose(f);
  }
  const QString logPath = config.filePath(QStringLiteral("prompts.log"));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  env.insert(QStringLiteral("KANORA_PROMPT_LOG"), logPath);
  env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(cwd.path());
  // The shell makes the byte 0xE9 itself: arguments given here would go through UTF-8.
  p.start(QStringLiteral("/bin/sh"),
          {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf 'caf\\351.txt')\""),
           QStringLiteral(KANORA_PROGRAM)});
  ASSERT_TRUE(p.waitForStarted(10000));
  const QString opened = QStringLiteral("Kanora\t16\t携帯電話タイプが未指定のため読み込めません。\n");
  QString log;
  QElapsedTimer waited;
  waited.start();
  while (!log.contains(opened) && p.state() == QProcess::Running && waited.elapsed() < 60000) {
    QThread::msleep(50);
    QFile file(logPath);
    if (file.open(QIODevice::ReadOnly)) log = QString::fromUtf8(file.readAll());
  }
  const bool running = p.state() == QProcess::Running;
  p.kill();
  p.waitForFinished(10000);
  EXPECT_TRUE(log.contains(opened)) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("を開くことができません"))) << log.toStdString();
  EXPECT_TRUE(running) << "the start went on";
}

// A start that fails is diagnosed from the log: a SoundFont the synth refuses is one
// line as before, followed by what FluidSynth said about the file, indented.
TEST(Startup, TheLogOfAFailedStartHoldsTheDetailsAfterTheBoxLine) {
  EnsureQApplication();
  QTemporaryDir installed, cwd, config;
  const QString program = installed.path() + QStringLiteral("/kanora");
  ASSERT_TRUE(CopyFile(QStringLiteral(KANORA_PROGRAM), program));
  const QString soundFont = cwd.filePath(QStringLiteral("broken.sf2"));
  {
    QFile f(soundFont);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF but nothing like a SoundFont");
  }
  ASSERT_TRUE(QDir().mkpath(config.path() + QStringLiteral("/Vestrel")));
  {
    QFile f(config.path() + QStringLiteral("/Vestrel/Kanora.conf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nSoundFont=" + soundFont.toUtf8() + "\n");
  }
  const ProgramRun run = RunProgram(program, cwd.path(), config.path(), 30);
  EXPECT_EQ(run.exitCode, 1);  // no KANORA.DLL anywhere
  const QStringList lines = run.log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 3) << run.log.toStdString();
  EXPECT_EQ(lines.front(),
            QStringLiteral("Kanora\t16\tSoundFont として読み込めません: %1\\n内蔵シンセサイザは使用できません。")
                .arg(soundFont));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\tfluidsynth: "))) << run.log.toStdString();
  EXPECT_EQ(lines.back(), QStringLiteral("Kanora\t16\t") + kMissingMessage);
  for (const QString& line : lines.mid(1, lines.size() - 2))
    EXPECT_TRUE(line.startsWith(QLatin1Char('\t'))) << line.toStdString();
}

// ---- where KANORA.DLL is looked for ---------------------------------------------------

// What a folder holds under the name KANORA.DLL: nothing, the built library, or a
// library that is not the program's own.
enum class Holds { Nothing, Library, PlantedFile };

bool Place(Holds what, const QString& folder) {
  const QString target = folder + QStringLiteral("/KANORA.DLL");
  switch (what) {
    case Holds::Nothing: return true;
    case Holds::Library: {
      // The library comes with its help page, as the build and the install lay them out.
      const QString help = QFileInfo(QStringLiteral(KANORA_TIMER_LIBRARY)).absolutePath() +
                           QStringLiteral("/help/index.htm");
      return CopyFile(QStringLiteral(KANORA_TIMER_LIBRARY), target) &&
             QDir().mkpath(folder + QStringLiteral("/help")) &&
             CopyFile(help, folder + QStringLiteral("/help/index.htm"));
    }
    case Holds::PlantedFile: return CopyFile(QStringLiteral(PLANTED_LIBRARY), target);
  }
  return false;
}

std::string Canonical(const QString& path) {
  return QFileInfo(path).canonicalFilePath().toStdString();
}

// The settings store of a previous run that found the library in `dllFolder`.
bool StoreDllFolder(const QString& configHome, const QString& dllFolder) {
  if (!QDir().mkpath(configHome + QStringLiteral("/Vestrel"))) return false;
  QFile f(configHome + QStringLiteral("/Vestrel/Kanora.conf"));
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write("[General]\ntempo=120\nvelocity=100\nkeyset=1\nteltype=0\nkey_start=0\noct=1\n"
          "uOtoId=-1\nInstId=0\nDLLPATH=" +
          dllFolder.toUtf8() + "\nDATAPATH=\n");
  return true;
}

// The KANORA.DLL a running process has mapped, from its memory map; empty when none.
QString MappedTimerLibrary(qint64 pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype path = line.indexOf('/');
    if (path >= 0 && line.endsWith("/KANORA.DLL")) return QString::fromLocal8Bit(line.mid(path));
  }
  return {};
}

// Creation of the view in a copy of a small program placed in the program's own folder,
// started from the current folder, with a folder stored last time: each order with real
// folders, the built library and a planted one.
TEST(TimerLibrarySearch, OwnFolderThenStoredFolderThenCurrentFolder) {
  EnsureQApplication();
  enum Where { Own, Stored, Current, Nowhere };
  struct Case {
    const char* what;
    Holds own, stored, current;
    bool folderStored;
    Where expected;
  };
  const Case cases[] = {
      {"its own folder before an old stored one and a planted file", Holds::Library,
       Holds::Library, Holds::PlantedFile, true, Own},
      {"its own folder before the current one", Holds::Library, Holds::Nothing,
       Holds::Library, false, Own},
      {"the stored folder before a planted file", Holds::Nothing, Holds::Library,
       Holds::PlantedFile, true, Stored},
      {"the current folder when the stored one no longer holds it", Holds::Nothing,
       Holds::Nothing, Holds::Library, true, Current},
      {"the current folder when nothing is stored", Holds::Nothing, Holds::Nothing,
       Holds::Library, false, Current},
      {"nowhere", Holds::Nothing, Holds::Nothing, Holds::Nothing, true, Nowhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir own, stored, current, scratch;
    ASSERT_TRUE(own.isValid() && stored.isValid() && current.isValid() && scratch.isValid());
    const QString probe = own.filePath(QStringLiteral("probe"));
    ASSERT_TRUE(CopyFile(QStringLiteral(TIMER_LIBRARY_PROBE), probe));
    ASSERT_TRUE(Place(c.own, own.path()));
    ASSERT_TRUE(Place(c.stored, stored.path()));
    ASSERT_TRUE(Place(c.current, current.path()));
    const QString mark = scratch.filePath(QStringLiteral("mark"));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KANORA_PLANTED_MARK"), mark);
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(current.path());
    run.start(probe, {c.folderStored ? stored.path() : QString()});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QMap<QString, QString> out;
    for (const QString& line : QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n'))
      if (const qsizetype eq = line.indexOf('='); eq > 0) out[line.left(eq)] = line.mid(eq + 1);

    EXPECT_FALSE(QFile::exists(mark)) << "the planted file's code ran";
    if (c.expected == Nowhere) {
      EXPECT_EQ(out["created"], "-1");
      EXPECT_EQ(out["exit"], "1");
      continue;
    }
    const std::string folder = Canonical(c.expected == Own      ? own.path()
                                     : c.expected == Stored ? stored.path()
                                                            : current.path());
    EXPECT_EQ(out["created"], "0");
    EXPECT_EQ(Canonical(out["loaded"]), folder + "/KANORA.DLL");
    // The help pages and the folder stored at exit are those of the library loaded.
    const QString help = out["help"];
    ASSERT_TRUE(help.endsWith(QStringLiteral("/help/index.htm"))) << help.toStdString();
    EXPECT_EQ(Canonical(help.chopped(int(std::strlen("/help/index.htm")))), folder);
    EXPECT_EQ(Canonical(out["DLLPATH"]), folder);
  }
}

// The program itself, started from a folder that holds a planted KANORA.DLL: it runs
// with the library it belongs to, and the planted file's code never runs.
TEST(TimerLibrarySearch, TheProgramNeverRunsAPlantedFileFromTheFolderItIsStartedIn) {
  EnsureQApplication();
  for (Holds besideTheProgram : {Holds::Library, Holds::Nothing}) {
    SCOPED_TRACE(besideTheProgram == Holds::Library ? "library beside the program"
                                                    : "library in the stored folder");
    QTemporaryDir installed, stored, current, config;
    ASSERT_TRUE(installed.isValid() && stored.isValid() && current.isValid() && config.isValid());
    const QString program = installed.filePath(QStringLiteral("kanora"));
    ASSERT_TRUE(CopyFile(QStringLiteral(KANORA_PROGRAM), program));
    ASSERT_TRUE(Place(besideTheProgram, installed.path()));
    ASSERT_TRUE(Place(Holds::Library, stored.path()));
    ASSERT_TRUE(Place(Holds::PlantedFile, current.path()));
    ASSERT_TRUE(StoreDllFolder(config.path(), stored.path()));
    const QString mark = config.filePath(QStringLiteral("mark"));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("KANORA_PROMPT_LOG"), config.filePath(QStringLiteral("prompts.log")));
    env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    env.insert(QStringLiteral("KANORA_PLANTED_MARK"), mark);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(current.path());
    p.start(program, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    QString mapped;
    QElapsedTimer waited;
    waited.start();
    while (mapped.isEmpty() && p.state() == QProcess::Running && waited.elapsed() < 60000) {
      QThread::msleep(20);
      mapped = MappedTimerLibrary(p.processId());
    }
    p.kill();
    p.waitForFinished(10000);

    const QString expected = besideTheProgram == Holds::Library ? installed.path() : stored.path();
    EXPECT_EQ(Canonical(mapped), Canonical(expected + QStringLiteral("/KANORA.DLL")));
    EXPECT_FALSE(QFile::exists(mark)) << "the planted file's code ran";
  }
}

}  // namespace

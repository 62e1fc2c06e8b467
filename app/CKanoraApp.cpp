#include "app/CKanoraApp.h"

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "app/CMainFrame.h"
#include "view/CKanoraView.h"
#include "view/Persistence.h"
#include "platform/Prompts.h"
#include "files/RegularFile.h"

namespace {

// How long the end of the process waits for the sound services to let go of their
// sound server: a JACK client's close takes milliseconds when the server answers.
constexpr auto kReleaseWait = std::chrono::milliseconds(500);

// Runs `work` on a thread of its own and waits for it at most `limit`; false when it
// has not finished by then, and it is left running.
bool FinishesWithin(std::function<void()> work, std::chrono::milliseconds limit) {
  struct Done {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  std::thread([done, work = std::move(work)] {
    work();
    {
      std::lock_guard lock(done->mutex);
      done->done = true;
    }
    done->signal.notify_all();
  }).detach();
  std::unique_lock lock(done->mutex);
  return done->signal.wait_for(lock, limit, [&] { return done->done; });
}

// How long a failure of xdg-open is taken as its answer. xdg-open that finds no browser
// says so within moments; one that started a browser may run as long as the browser
// does, and how that ends is no longer about the page.
constexpr int kBrowserAnswerMs = 20000;

// Hands the page to xdg-open without waiting for it, so the window stays live; its
// exit is watched, and a failure (no browser it could start) calls `failed`. Without
// xdg-open, Qt's own way of opening pages answers at once.
bool OpenWithBrowser(const QString& target, std::function<void()> failed) {
  const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target)
                                                          : QUrl::fromLocalFile(target);
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdgOpen.isEmpty()) return QDesktopServices::openUrl(url);

  // Never deleted while it runs: a QProcess going away kills its program, which may be
  // the browser itself. The browser's output goes where the program's goes, so that
  // it never writes into a pipe nobody reads.
  auto* process = new QProcess;
  process->setProgram(xdgOpen);
  process->setArguments({QString::fromLatin1(url.toEncoded())});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  QElapsedTimer since;
  since.start();
  QObject::connect(process, &QProcess::finished, process,
                   [process, since, failed](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     const bool failure = status != QProcess::NormalExit || code != 0;
                     if (failure && since.elapsed() < kBrowserAnswerMs && failed) failed();
                   });
  process->start();
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  return true;
}

// `path` from the current folder, with "." and ".." taken out, on its bytes: a name
// that is not UTF-8 stays the name it is. Only the ASCII bytes "/" and "." take part,
// so the cleaning is done on the bytes read as Latin-1, which gives them back unchanged.
std::string AbsolutePathBytes(const std::string& path) {
  std::string absolute = path;
  if (!path.starts_with('/')) {
    if (char* folder = ::getcwd(nullptr, 0)) {
      absolute = std::string(folder) + '/' + path;
      std::free(folder);
    }
  }
  return QDir::cleanPath(QString::fromLatin1(absolute)).toLatin1().toStdString();
}

}  // namespace

CKanoraApp::CKanoraApp(std::vector<std::string> commandLine)
    : m_commandLine(std::move(commandLine)) {}

CKanoraApp::CKanoraApp(const ViewServices& services, std::vector<std::string> commandLine)
    : m_services(services), m_commandLine(std::move(commandLine)) {}

CKanoraApp::~CKanoraApp() {
  // The frame and view go first: they still use the services below.
  m_frame.reset();
}

int CKanoraApp::ExitInstance(int code) {
  // The frame and view first: they still use the services.
  m_frame.reset();
  if (!m_midi && !m_midiIn) return code;
  // libjack's close of a client waits for the server's answer, for good when the
  // server is stopped; the built-in synth's JACK output, the JACK MIDI ports and the
  // MIDI input each have one. The settings and files were written when the window went,
  // so nothing is lost by not waiting: the server drops the clients of a process that
  // has ended.
  platform::MidiInApi* midiIn = m_midiIn.release();
  platform::MidiOutApi* midi = m_midi.release();
  if (FinishesWithin(
          [midiIn, midi] {
            delete midiIn;
            delete midi;
          },
          kReleaseWait))
    return code;
  std::fflush(nullptr);
  std::_Exit(code);
}

CKanoraView* CKanoraApp::view() const { return m_frame ? m_frame->view() : nullptr; }

void CKanoraApp::InstallTranslations() {
  // Everything of the program speaks Japanese, so do the framework's own buttons and
  // dialogs (message box buttons, the file dialogs), whatever the user's locale.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  if (m_qtTranslator.load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&m_qtTranslator);
}

bool CKanoraApp::ProcessCommandLine() {
  // A melody file named on the command line is opened once the view is ready. It must
  // at least be a regular file that can be opened, or the start ends here; a FIFO would
  // hold the start up waiting for a writer.
  for (const std::string& argument : m_commandLine) {
    if (argument.starts_with('-')) continue;  // options of the framework
    if (fileio::ReadRegularFile(argument, 0).status != fileio::RegularFileRead::kRead) {
      platform::AfxMessageBox(QFile::decodeName(QByteArray::fromStdString(argument)) +
                                  QStringLiteral("\nを開くことができません。"),
                              platform::MB_OK | platform::MB_ICONSTOP);
      return false;
    }
    m_commandLineFile = AbsolutePathBytes(argument);
    break;
  }
  return true;
}

bool CKanoraApp::InitInstance() {
  // Framework set-up.
  QApplication::setApplicationName(QStringLiteral("Kanora"));
  QApplication::setOrganizationName(QStringLiteral("Vestrel"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kanora"));
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/kanora-16.png"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/icons/kanora-32.png"), QSize(32, 32));
  QApplication::setWindowIcon(icon);
  InstallTranslations();

  // The platform services.
  if (!m_services.registry) {
    m_registry = platform::CreateSettingsRegistry();
    m_services.registry = m_registry.get();
  }
  if (!m_services.midi) {
    // The built-in synth exists before the view reads its settings, so its SoundFont
    // is read on its own; one that cannot be used is reported once, here.
    platform::SystemMidiOptions midiOptions;
    midiOptions.soundFontPath = LoadSoundFontSetting(m_services.registry);
    auto midi = platform::CreateSystemMidiOut(midiOptions);
    ReportSoundFontProblem(*midi);
    m_midi = std::move(midi);
    m_services.midi = m_midi.get();
    // The program on the system's MIDI output takes the system's MIDI input too; one
    // given a MIDI output from outside has the input it was given, if any.
    if (!m_services.midiIn) {
      m_midiIn = platform::CreateSystemMidiIn();
      m_services.midiIn = m_midiIn.get();
    }
  }
  if (!m_services.timer) {
    m_timer = platform::CreateSystemTimer();
    m_services.timer = m_timer.get();
  }
  if (!m_services.shellOpen) m_services.shellOpen = OpenWithBrowser;
  if (!m_services.exitProcess) {
    // A start that cannot go on ends through InitInstance's false, with this code.
    m_services.exitProcess = [this](int code) { m_exitCode = code; };
  } else {
    auto outer = m_services.exitProcess;
    m_services.exitProcess = [this, outer](int code) {
      m_exitCode = code;
      outer(code);
    };
  }

  // The command line, then the frame and the view in the framework's order: the
  // frame, the view (which reads the settings), the view's window (KANORA.DLL and the
  // event buffer), its first update (images, font, MIDI port, stored settings).
  if (!ProcessCommandLine()) return false;
  m_frame = std::make_unique<CMainFrame>();
  auto* view = new CKanoraView(m_services);
  m_frame->SetView(view);
  if (view->OnCreate() != 0) return false;
  view->OnInitialUpdate();
  // The file named on the command line is opened as Open opens it: its melody, title
  // and caption, the current file and a recent one. One that holds no melody is
  // reported, and the panel starts empty.
  if (!m_commandLineFile.empty()) view->OpenMelodyFile(m_commandLineFile);

  // Shown and painted at once.
  m_frame->show();
  m_frame->activateWindow();
  view->setFocus();
  view->UpdateWindow();
  return true;
}

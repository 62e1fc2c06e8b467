// Start of the program to its first painted window, resident memory after start with
// the default SoundFont, key press to note handed to the MIDI output, and the quit: from
// the window's close to the end of the process (settings written, ports and synth
// closed, the process's own objects gone).
//
// Runs the real application object with the real services (MIDI output with the
// built-in synth, timer, settings store in a scratch folder) in a child process, so
// that the quit can be timed to the very end of it; message boxes go to a log so that
// a machine without a sound card does not stop the run.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app/CKanoraApp.h"
#include "view/CKanoraView.h"
#include "app/CMainFrame.h"
#include "platform/MidiOutApi.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passes everything to the real output and notes when each short message arrives.
class TimedMidiOut : public platform::MidiOutApi {
 public:
  explicit TimedMidiOut(std::unique_ptr<platform::MidiOutApi> real) : m_real(std::move(real)) {}
  Clock::time_point lastMessage{};
  unsigned midiOutGetNumDevs() override { return m_real->midiOutGetNumDevs(); }
  platform::MMRESULT midiOutGetDevCaps(unsigned id, platform::MIDIOUTCAPS& caps) override {
    return m_real->midiOutGetDevCaps(id, caps);
  }
  platform::MMRESULT midiOutOpen(platform::HMIDIOUT* h, int id) override {
    return m_real->midiOutOpen(h, id);
  }
  platform::MMRESULT midiOutShortMsg(platform::HMIDIOUT h, std::uint32_t msg) override {
    if (lastMessage == Clock::time_point{}) lastMessage = Clock::now();
    return m_real->midiOutShortMsg(h, msg);
  }
  platform::MMRESULT midiOutReset(platform::HMIDIOUT h) override { return m_real->midiOutReset(h); }
  platform::MMRESULT midiOutClose(platform::HMIDIOUT h) override { return m_real->midiOutClose(h); }
  std::string midiOutGetErrorText(platform::MMRESULT code) override {
    return m_real->midiOutGetErrorText(code);
  }

 private:
  std::unique_ptr<platform::MidiOutApi> m_real;
};

// Catches the view's first paint.
class FirstPaint : public QObject {
 public:
  qint64 atNs = -1;
  QElapsedTimer* clock = nullptr;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (atNs < 0 && e->type() == QEvent::Paint && qobject_cast<CKanoraView*>(watched))
      atNs = clock->nsecsElapsed();
    return false;
  }
};

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The program as main() runs it, plus the measurements; tells `quitPipe` when the quit
// begins.
int RunProgram(int argc, char* argv[], int quitPipe) {
  // KANORA.DLL lies in the build folder, beside the program, not beside this benchmark.
  if (!QDir::setCurrent(QStringLiteral(KANORA_BUILD_DIR))) return 1;
  QTemporaryDir scratch;
  qputenv("XDG_CONFIG_HOME", scratch.path().toUtf8());
  qputenv("KANORA_PROMPT_LOG", (scratch.path() + QStringLiteral("/prompts.log")).toUtf8());
  qputenv("JACK_NO_START_SERVER", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  FirstPaint paint;
  paint.clock = &clock;
  app.installEventFilter(&paint);

  auto midi = std::make_unique<TimedMidiOut>(platform::CreateSystemMidiOut({}));
  TimedMidiOut* timed = midi.get();
  ViewServices services;
  services.midi = timed;
  auto kanora = std::make_unique<CKanoraApp>(services);
  if (!kanora->InitInstance()) {
    std::fprintf(stderr, "start-up failed\n");
    return 1;
  }
  while (paint.atNs < 0 && clock.elapsed() < 10000) app.processEvents(QEventLoop::AllEvents, 10);
  std::printf("startup first_paint_ms=%.1f rss_mb=%.1f\n", double(paint.atNs) / 1e6,
              double(ResidentKilobytes()) / 1024.0);

  // Key press to the note-on handed to the MIDI output, through Qt's key dispatch.
  CKanoraView* view = kanora->view();
  std::vector<double> micros;
  for (int i = 0; i < 500; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    timed->lastMessage = {};
    const auto t0 = Clock::now();
    QApplication::sendEvent(view, &press);
    if (timed->lastMessage != Clock::time_point{})
      micros.push_back(std::chrono::duration<double, std::micro>(timed->lastMessage - t0).count());
    QApplication::sendEvent(view, &release);
    app.processEvents();
  }
  if (!micros.empty())
    std::printf("key_to_midi presses=%zu p50_us=%.1f p99_us=%.1f\n", micros.size(),
                Percentile(micros, 0.5), Percentile(micros, 0.99));

  // The quit, as 終了 runs it: the main window closes (the view stores the settings and
  // closes the port), then the application object and the MIDI output go, then the
  // process ends (the parent takes the time of that).
  const auto quit = Clock::now();
  const std::int64_t quitNs = NowNs();
  if (::write(quitPipe, &quitNs, sizeof quitNs) != sizeof quitNs) return 1;
  kanora->mainFrame()->close();
  const auto closed = Clock::now();
  kanora.reset();
  midi.reset();
  const auto gone = Clock::now();
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("quit close_ms=%.1f objects_ms=%.1f\n", ms(closed - quit), ms(gone - closed));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::close(fds[0]);
    return RunProgram(argc, argv, fds[1]);
  }
  ::close(fds[1]);
  std::int64_t quitNs = 0;
  const bool told = ::read(fds[0], &quitNs, sizeof quitNs) == sizeof quitNs;
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::int64_t endNs = NowNs();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  if (told) std::printf("quit to_process_end_ms=%.1f\n", double(endNs - quitNs) / 1e6);
  return 0;
}

// The end of the real program while its JACK server does not answer: the program on a
// private Xvfb server, closed through its own menu with keys, and a private JACK server
// (dummy backend) stopped where it stands just before. Skips where Xvfb, xdotool or
// jackd cannot be run.
#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/platform/JackServer.h"

using namespace std::chrono_literals;

namespace {

/// A private Xvfb server for the whole test program.
class XServer : public testing::Environment {
 public:
  static XServer* instance;

  void SetUp() override {
    instance = this;
    if (!jacktest::OnPath("Xvfb") || !jacktest::OnPath("xdotool")) {
      m_problem = "Xvfb or xdotool is not installed";
      return;
    }
    m_log = testing::TempDir() + "/kanora-exit-xvfb-" + std::to_string(::getpid());
    // -displayfd 1 writes the number of the display it found free to the log.
    if (!m_xvfb.start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                       "800x600x24"},
                      m_log)) {
      m_problem = "Xvfb did not start";
      return;
    }
    std::string number;
    jacktest::WaitFor(
        [&] {
          std::stringstream lines(m_xvfb.output());
          for (std::string line; std::getline(lines, line) && !lines.eof();)
            if (!line.empty() && std::all_of(line.begin(), line.end(), ::isdigit)) {
              number = line;
              return true;
            }
          return false;
        },
        20000ms);
    if (number.empty()) m_problem = "Xvfb gave no display: " + m_xvfb.output();
    m_display = ":" + number;
  }

  void TearDown() override {
    m_xvfb.stop();
    std::remove(m_log.c_str());
  }

  const std::string& problem() const { return m_problem; }
  const std::string& display() const { return m_display; }

 private:
  jacktest::Child m_xvfb;
  std::string m_log, m_display, m_problem;
};
XServer* XServer::instance = nullptr;
[[maybe_unused]] testing::Environment* const kXServer =
    testing::AddGlobalTestEnvironment(new XServer);

/// Runs xdotool on the test's display; what it printed.
std::string XDoTool(const std::vector<std::string>& args) {
  std::vector<std::string> command{"env", "DISPLAY=" + XServer::instance->display(), "xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  return jacktest::Capture(command);
}

/// The window of the program's main frame, once shown; empty before.
std::string MainWindow() {
  std::stringstream ids(XDoTool({"search", "--onlyvisible", "--name", "^Kanora$"}));
  std::string id;
  ids >> id;
  return id;
}

class ExitWithJackStopped : public testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::instance->problem().empty()) GTEST_SKIP() << XServer::instance->problem();
    m_home = testing::TempDir() + "/kanora-exit-" + std::to_string(::getpid());
    std::filesystem::remove_all(m_home);
    std::filesystem::create_directories(m_home + "/Vestrel");
    m_monitorName = "kexit" + std::to_string(::getpid());
    const std::string problem =
        m_server.startWithClient(m_monitor, {"jack_midi_dump", m_monitorName}, monitorPort());
    if (!problem.empty()) GTEST_SKIP() << problem;
  }
  void TearDown() override {
    m_program.stop();
    m_monitor.stop();
    m_server.stop();
    std::filesystem::remove_all(m_home);
  }

  std::string monitorPort() const { return m_monitorName + ":input"; }
  QString settingsFile() const { return QString::fromStdString(m_home + "/Vestrel/Kanora.conf"); }

  /// The settings of an earlier run; the ten are read in order up to the first missing.
  void Store(std::initializer_list<std::pair<const char*, std::string>> values) {
    QSettings file(settingsFile(), QSettings::IniFormat);
    const std::pair<const char*, const char*> ten[] = {
        {"tempo", "120"}, {"velocity", "100"}, {"keyset", "1"},  {"teltype", "0"},
        {"key_start", "0"}, {"oct", "1"},     {"uOtoId", "-1"}, {"InstId", "0"},
        {"DLLPATH", ""},  {"DATAPATH", ""}};
    for (const auto& [name, text] : ten) file.setValue(QString::fromLatin1(name), QString::fromLatin1(text));
    for (const auto& [name, text] : values)
      file.setValue(QString::fromLatin1(name), QString::fromStdString(text));
    file.sync();
  }
  QString Stored(const char* name) const {
    return QSettings(settingsFile(), QSettings::IniFormat).value(QString::fromLatin1(name)).toString();
  }

  /// Starts the program on the test's X display and JACK server.
  bool Start() {
    ::setenv("DISPLAY", XServer::instance->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
    ::setenv("KANORA_PROMPT_LOG", (m_home + "/prompts.log").c_str(), 1);
    // No PulseAudio to be found: the built-in synth plays through JACK.
    ::setenv("PULSE_SERVER", (m_home + "/no-pulse").c_str(), 1);
    return m_program.start({KANORA_PROGRAM}, m_home + "/program.log");
  }

  /// Stops the server, closes the window with 終了 of ﾌｧｲﾙ(&F), and waits (with a bound
  /// that only a hang exceeds) for the program to end. How long it took from the key
  /// that closed the window, or -1 when the program did not end.
  std::chrono::milliseconds CloseWhileTheServerIsStopped() {
    const std::string window = MainWindow();
    m_server.freeze();
    // On a loaded machine the menu can open after the key meant for it came: the key
    // then reached the panel, the window is still there, and the menu is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      XDoTool({"windowfocus", "--sync", window});
      XDoTool({"key", "--clearmodifiers", "alt+f"});
      std::this_thread::sleep_for(300ms);  // the menu opens
      const auto closed = std::chrono::steady_clock::now();
      XDoTool({"key", "x"});
      if (jacktest::WaitFor([&] { return !m_program.running(); }, 3000ms))
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - closed);
      if (MainWindow().empty()) return -1ms;  // closed, and the process hangs
      XDoTool({"key", "Escape"});
    }
    return -1ms;
  }

  std::string report() {
    return "program (" + m_program.ending() + "): " + m_program.output() +
           "\nboxes: " + testsupport::ReadAll(m_home + "/prompts.log") + "\n" + m_server.report();
  }

  std::string m_home, m_monitorName;
  jacktest::Server m_server;
  jacktest::Child m_monitor, m_program;
};

// Each way the program holds JACK clients at its end: the built-in synth's audio output
// (the MIDI mapper, with its SoundFont), a JACK MIDI port chosen in an earlier run, or
// only its look at a server that never answered (stopped before the program started).
TEST_F(ExitWithJackStopped, TheProgramEndsAndHasWrittenItsSettings) {
  enum class Holds { Synth, Port, LookOnly };
  struct Case {
    const char* what;
    Holds holds;
  };
  const std::string soundFont = "/usr/share/sounds/sf2/default-GM.sf2";
  const Case cases[] = {{"the synth on JACK", Holds::Synth},
                        {"a JACK MIDI port", Holds::Port},
                        {"a server that never answered", Holds::LookOnly}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) {
      // A fresh server and monitor, and no settings, for each case.
      m_server.stop();
      m_monitor.stop();
      std::filesystem::remove(settingsFile().toStdString());
      const std::string problem =
          m_server.startWithClient(m_monitor, {"jack_midi_dump", m_monitorName}, monitorPort());
      if (!problem.empty()) GTEST_SKIP() << problem;
    }
    if (c.holds == Holds::Synth && !std::filesystem::exists(soundFont)) {
      std::cout << c.what << ": no General MIDI SoundFont (Debian package fluid-soundfont-gm)\n";
      continue;
    }
    if (c.holds == Holds::Synth)
      Store({{"SoundFont", soundFont}});
    else if (c.holds == Holds::Port)  // the monitor, stored by name at an index it does not have
      Store({{"SoundFont", m_home + "/missing.sf2"}, {"uOtoId", "5"}, {"uOtoName", monitorPort()}});
    else
      Store({{"SoundFont", m_home + "/missing.sf2"}});
    if (c.holds == Holds::LookOnly) m_server.freeze();

    // In touch with the server: the synth's audio ports, or the link to the monitor. The
    // program waits half a second at most for its first look at the server; on a loaded
    // machine that can end before the server answered, and the program is started again.
    const auto ready = [&] {
      switch (c.holds) {
        case Holds::Synth: return jacktest::Capture({"jack_lsp"}).find("Kanora:") != std::string::npos;
        case Holds::Port: return !m_server.connections(monitorPort()).empty();
        case Holds::LookOnly: break;
      }
      return !MainWindow().empty();
    };
    bool inTouch = false;
    for (int attempt = 0; attempt < 3 && !inTouch; ++attempt) {
      m_program.stop();
      ASSERT_TRUE(Start());
      inTouch = jacktest::WaitFor([&] { return !m_program.running() || ready(); }, 10000ms) &&
                m_program.running();
    }
    ASSERT_TRUE(inTouch) << report();
    ASSERT_TRUE(jacktest::WaitFor([] { return !MainWindow().empty(); }, 10000ms)) << report();

    const std::chrono::milliseconds took = CloseWhileTheServerIsStopped();
    ASSERT_GE(took.count(), 0) << "the program did not end: " << report();
    std::cout << c.what << ": ended " << took.count() << " ms after the close\n";
    EXPECT_EQ(m_program.ending(), "exit code 0") << report();
    // Written when the window went.
    EXPECT_EQ(Stored("HomePage"), QStringLiteral("https://www.vestrel.example/"));
    if (c.holds == Holds::Port) {
      EXPECT_EQ(Stored("uOtoName"), QString::fromStdString(monitorPort()));
    }
  }
}

}  // namespace

#pragma once
// A private JACK server with its dummy backend, and client programs on it, for tests
// of real MIDI ports. Everything it starts it stops again, whatever the test did, and
// every wait is bounded. The test process itself opens no JACK client: the server is
// queried through jack_lsp, so the only libjack user in the process is the layer under
// test (libjack 1.9 can deadlock when two threads open clients at once).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"

extern char** environ;

namespace jacktest {

using namespace std::chrono_literals;

/// Polls until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

/// The MIDI messages a jack_midi_dump monitor printed, in order, as lowercase hex bytes
/// ("90 3c 64"). It prints "<time>: <hex bytes> <description>" per event; "fe" (the
/// active-sensing pings that tell when the monitor listens) is left out.
inline std::vector<std::string> MonitorMessages(const std::string& output) {
  std::vector<std::string> messages;
  std::stringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::stringstream tokens(line.substr(colon + 1));
    std::string bytes;
    for (std::string t; tokens >> t && t.size() == 2 && std::isxdigit((unsigned char)t[0]) &&
                        std::isxdigit((unsigned char)t[1]);)
      bytes += (bytes.empty() ? "" : " ") + t;
    if (!bytes.empty() && bytes != "fe") messages.push_back(bytes);
  }
  return messages;
}

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

/// A child program whose output goes to a file.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  bool start(const std::vector<std::string>& args, const std::string& outputFile) {
    m_output = outputFile;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) m_pid = -1;
    return m_pid > 0;
  }

  bool running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      m_status = status;
      return false;
    }
    return true;
  }

  /// How the program ended, for failure messages.
  std::string ending() const {
    if (m_pid > 0) return "still running";
    if (WIFEXITED(m_status)) return "exit code " + std::to_string(WEXITSTATUS(m_status));
    if (WIFSIGNALED(m_status)) return "signal " + std::to_string(WTERMSIG(m_status));
    return "ended";
  }

  /// Sends a signal while the program runs.
  void signal(int sig) {
    if (running()) ::kill(m_pid, sig);
  }

  /// SIGTERM, then SIGKILL if it has not gone in time. A stopped program is woken
  /// first, so that it can end cleanly.
  void stop(std::chrono::milliseconds grace = 2000ms) {
    if (!running()) return;
    ::kill(m_pid, SIGCONT);
    ::kill(m_pid, SIGTERM);
    if (!WaitFor([&] { return !running(); }, grace)) {
      ::kill(m_pid, SIGKILL);
      WaitFor([&] { return !running(); }, 2000ms);
    }
  }

  std::string output() const { return testsupport::ReadAll(m_output); }

 private:
  pid_t m_pid = -1;
  int m_status = 0;
  std::string m_output;
};

/// Runs a program to its end (at most five seconds) and returns what it printed.
inline std::string Capture(const std::vector<std::string>& args) {
  const std::string out = ::testing::TempDir() + "/kanora-capture-" + std::to_string(::getpid());
  std::string text;
  {
    Child child;
    if (!child.start(args, out)) return {};
    if (!WaitFor([&] { return !child.running(); }, 5000ms)) child.stop();
    text = child.output();
  }
  std::remove(out.c_str());
  return text;
}

/// jackd with the dummy backend under a name of its own; clients of this process find
/// it through JACK_DEFAULT_SERVER, set while it lives.
///
/// The names come from a small fixed set. jackd keeps its servers in a machine-wide
/// table of eight entries and an entry can outlive its server (a test killed half-way);
/// such an entry is only ever taken back by a server of the same name, so names made up
/// per run would fill the table for good. Each name is claimed with a lock file first:
/// tests running side by side (ctest -j) must not take one another's server for their
/// own. The lock is inherited by jackd and the clients, so a name stays claimed while
/// any of them lives, even after the test process died.
class Server {
 public:
  /// A server running at `rate` frames per second, `period` frames per cycle.
  explicit Server(int rate = 48000, int period = 256) : m_rate(rate), m_period(period) {
    m_dir = ::testing::TempDir();
  }
  ~Server() { stop(); }

  const std::string& name() const { return m_name; }

  /// Empty on success, else why the server could not be started.
  std::string start() {
    if (!OnPath("jackd")) return "jackd is not installed (Debian package jackd2)";
    // jack_lsp must not launch a server of its own while ours is not up yet.
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    std::string why = "every server name is taken by other tests";
    for (int slot = 0; slot < 4; ++slot) {
      if (!claim(slot)) continue;
      m_name = "kanora-test-" + std::to_string(slot);
      bool nameTaken = false;
      why = startAs(nameTaken);
      if (why.empty()) return {};
      stop();
      // A server that starts but never answers (libjack's metadata store locked by a
      // process killed half-way, say) will not answer under another name either.
      if (!nameTaken) break;
    }
    return why;
  }

 private:
  bool claim(int slot) {
    const std::string path = "/tmp/kanora-jack-test-" + std::to_string(::getuid()) + "-" +
                             std::to_string(slot) + ".lock";
    const int fd = ::open(path.c_str(), O_CREAT | O_RDWR, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    m_lock = fd;
    return true;
  }

  std::string startAs(bool& nameTaken) {
    ::setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    // A server left running under this name (by a test killed half-way) would answer
    // in place of ours.
    nameTaken = true;
    if (hasPort("system:playback_1")) return "a server named " + m_name + " runs already";
    // A generous client timeout: on a loaded test machine a client that misses its
    // cycle would otherwise be thrown out, which the layer rightly takes for a server
    // gone.
    if (!m_jackd.start({"jackd", "--no-realtime", "-t", "10000", "-n", m_name, "-d", "dummy",
                        "-r", std::to_string(m_rate), "-p", std::to_string(m_period)},
                       m_dir + "/" + m_name + "-jackd.log"))
      return "jackd could not be run";
    // jack_lsp succeeds once the server answers.
    const bool up = WaitFor(
        [&] { return !m_jackd.running() || hasPort("system:playback_1"); }, 10000ms);
    if (!up || !m_jackd.running()) {
      const std::string log = m_jackd.output();
      // jackd quits at once when the name is in jackd's table already.
      nameTaken = !m_jackd.running() && log.find("already") != std::string::npos;
      return "jackd did not start: " + log.substr(log.size() > 800 ? log.size() - 800 : 0);
    }
    return {};
  }

 public:
  /// Starts a program on the server (its output is kept) and waits for its port.
  std::string startClient(Child& child, const std::vector<std::string>& args,
                          const std::string& port) {
    if (!OnPath(args.front())) return args.front() + " is not installed (Debian package jackd2)";
    // One log per client: two monitors must not write into one file.
    std::string log = m_dir + "/" + m_name;
    for (const std::string& a : args) log += "-" + a.substr(a.find_last_of('/') + 1);
    if (!child.start(args, log + ".log"))
      return args.front() + " could not be run";
    if (!WaitFor([&] { return !child.running() || hasPort(port); }, 15000ms) || !hasPort(port))
      return args.front() + " did not show its port " + port + " (" + child.ending() +
             "): " + child.output() + "\njackd (" + m_jackd.ending() + "): " + m_jackd.output();
    return {};
  }

  /// Starts the server and a client on it (its output kept), and waits for the client's
  /// port. A dummy server on a starved machine can throw a new client out of its graph
  /// and stop answering: that is the server failing, not what a test is about, so a
  /// fresh server is tried, a few times. Empty on success, else why it never worked.
  std::string startWithClient(Child& child, const std::vector<std::string>& args,
                              const std::string& port) {
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) {
        child.stop();
        stop();
      }
      why = start();
      if (!why.empty()) return "no JACK server: " + why;
      why = startClient(child, args, port);
      if (why.empty()) return {};
    }
    return "the JACK server took no client: " + why;
  }

  /// Changes the frames per cycle while the server runs, as a user does with
  /// jack_bufsize; true once the server took it.
  bool setPeriod(int frames) {
    if (!OnPath("jack_bufsize")) return false;
    Capture({"jack_bufsize", std::to_string(frames)});
    // Without an argument it prints the period the server runs now.
    return std::atoi(Capture({"jack_bufsize"}).c_str()) == frames;
  }

  bool hasPort(const std::string& port) const {
    std::stringstream lines(Capture({"jack_lsp"}));
    for (std::string line; std::getline(lines, line);)
      if (line == port) return true;
    return false;
  }

  /// Every port connected to the given one.
  std::vector<std::string> connections(const std::string& port) const {
    // jack_lsp -c prints the port, then each peer on a line indented by spaces.
    std::vector<std::string> out;
    std::stringstream lines(Capture({"jack_lsp", "-c", port}));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] == ' ') out.push_back(line.substr(line.find_first_not_of(' ')));
    return out;
  }

  void stop() {
    m_jackd.stop(5000ms);
    ::unsetenv("JACK_DEFAULT_SERVER");
    if (m_lock >= 0) {
      ::close(m_lock);
      m_lock = -1;
    }
  }

  bool running() { return m_jackd.running(); }

  /// Whether the server still runs, and its log: for failure messages, since a dummy
  /// server on a starved machine says there when it threw a client out.
  std::string report() {
    m_jackd.running();  // collects its exit status if it has ended
    return "jackd (" + m_jackd.ending() + "): " + m_jackd.output();
  }

  /// Stops the server process (SIGSTOP) where it stands: its record, socket and shared
  /// memory stay, and a client that connects waits for an answer that does not come,
  /// as with a server that hangs or whose record outlived it half-way. It is woken when
  /// stopped. Only call it on a server that has answered: it then holds no lock.
  void freeze() { m_jackd.signal(SIGSTOP); }

 private:
  int m_rate, m_period;
  std::string m_name, m_dir;
  Child m_jackd;
  int m_lock = -1;  // the claim on the name
};

}  // namespace jacktest

#pragma once
// A loaded desktop for the benchmarks: processes that each keep a core busy, for as long
// as the object lives.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace benchload {

/// @brief Forks `processes` children that spin until it is destroyed, which kills them
/// and waits for them. Zero processes: an idle run.
class BusyLoad {
 public:
  explicit BusyLoad(int processes) {
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        volatile unsigned long x = 0;
        for (;;) x = x + 1;
      }
      if (pid > 0) m_children.push_back(pid);
    }
  }
  ~BusyLoad() {
    for (pid_t pid : m_children) ::kill(pid, SIGKILL);
    for (pid_t pid : m_children) ::waitpid(pid, nullptr, 0);
  }
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

  /// What the line of a row says of it.
  const char* name() const { return m_children.empty() ? "idle" : "busy"; }

 private:
  std::vector<pid_t> m_children;
};

}  // namespace benchload

#pragma once
// A private JACK server for the benchmarks that listen to the built-in synth: the dummy
// backend at 48 kHz and 256 frames a period, real-time, as a sound server runs (without
// real-time scheduling the dummy backend's cycles come in bursts, and a benchmark would
// measure the server instead of the synth).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace benchjack {

/// Starts jackd under `name` (by default at 48 kHz, 256 frames a period); its output
/// goes to /dev/null. The process id, or 0 when jackd could not be run.
inline pid_t StartDummyJackd(const std::string& name, int clientTimeoutMs, int rate = 48000,
                             int period = 256) {
  std::vector<std::string> args = {"jackd", "-R", "-t", std::to_string(clientTimeoutMs),
                                   "-n",    name, "-d", "dummy",
                                   "-r",    std::to_string(rate), "-p", std::to_string(period)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/// Ends a server started by StartDummyJackd and waits for it.
inline void StopJackd(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace benchjack

#include "MidiJackWatch.h"

#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "MidiLibraryLog.h"

namespace platform {
namespace {
// How often an absent server is looked for again.
constexpr auto kRetry = std::chrono::seconds(1);
// The longest a caller waits for the watch's thread. A look takes milliseconds; the
// bound is there because libjack is not ours, and the UI must not hang on it.
constexpr auto kPatience = std::chrono::seconds(2);
}  // namespace

MidiJackWatch& MidiJackWatch::instance() {
  static MidiJackWatch* watch = new MidiJackWatch;
  return *watch;
}

MidiJackWatch::MidiJackWatch() {
  InstallMidiLibraryLog();
  // Before any JACK client exists: libjack would otherwise try to launch a server.
  ::setenv("JACK_NO_START_SERVER", "1", 0);
  std::thread([this] { run(); }).detach();
}

unsigned MidiJackWatch::generation() {
  std::unique_lock lock(m_mutex);
  m_wake.wait_for(lock, kPatience, [&] { return m_triedOnce; });
  return connected() ? m_generation : 0;
}

unsigned MidiJackWatch::connectNow() {
  std::unique_lock lock(m_mutex);
  if (connected()) return m_generation;
  const std::uint64_t ticket = ++m_requests;
  m_wake.notify_all();
  m_wake.wait_for(lock, kPatience, [&] { return m_served >= ticket; });
  return connected() ? m_generation : 0;
}

std::vector<std::string> MidiJackWatch::midiInputs() {
  std::vector<std::string> names;
  std::unique_lock lock(m_mutex);
  m_wake.wait_for(lock, kPatience, [&] { return m_triedOnce; });
  if (!connected()) return names;
  if (const char** ports =
          jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
    for (const char** n = ports; *n; ++n) names.emplace_back(*n);
    jack_free(ports);
  }
  return names;
}

int MidiJackWatch::connectionCount(const std::string& port) {
  std::lock_guard lock(m_mutex);
  if (!connected()) return -1;
  jack_port_t* p = jack_port_by_name(m_client, port.c_str());
  if (!p) return -1;
  // libjack answers from the graph the server's process cycle runs, not from the one
  // it is preparing.
  int count = 0;
  if (const char** peers = jack_port_get_all_connections(m_client, p)) {
    while (peers[count]) ++count;
    jack_free(peers);
  }
  return count;
}

bool MidiJackWatch::waitForConnection(const std::string& port, int before,
                                      std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (connectionCount(port) <= before) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs on a JACK thread when the server goes away.
void MidiJackWatch::onShutdown(void* self) {
  auto* watch = static_cast<MidiJackWatch*>(self);
  {
    std::lock_guard lock(watch->m_mutex);
    watch->m_gone = true;
  }
  watch->m_wake.notify_all();
}

void MidiJackWatch::run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_client && m_gone) {
      // Never closed: libjack (jackd2 1.9) may crash closing a client of a server that
      // is gone. It costs a little memory per vanished server.
      m_client = nullptr;
      m_gone = false;
    }
    if (!m_client) {
      const std::uint64_t asked = m_requests;
      const bool seenBefore = m_generation > 0;
      lock.unlock();
      jack_status_t status{};
      jack_client_t* client = jack_client_open("Kanora-watch", JackNoStartServer, &status);
      // After a server went away, libjack spends the first open on cleaning up what the
      // old server left in the process, and fails it; the second one connects.
      if (!client && seenBefore)
        client = jack_client_open("Kanora-watch", JackNoStartServer, &status);
      if (client) {
        jack_on_shutdown(client, &MidiJackWatch::onShutdown, this);
        // Only an active client is told when the server goes.
        jack_activate(client);
      }
      lock.lock();
      m_client = client;
      if (client) ++m_generation;
      m_served = asked;
      m_triedOnce = true;
    }
    if (m_client) m_served = m_requests;
    m_wake.notify_all();
    m_wake.wait_for(lock, kRetry, [&] { return m_gone || m_requests > m_served; });
  }
}

}  // namespace platform

#include "platform/MidiJackWatch.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/CancellationHold.h"
#include "sound/synth/MidiLibraryLog.h"

namespace platform {
namespace {
// How often an absent server is looked for again.
constexpr auto kRetry = std::chrono::seconds(1);
// The longest a caller waits for a look. A look takes milliseconds, but libjack can
// wait for seconds, or for good, on a server record nobody answers for (a server
// stopped or killed at the wrong moment, its metadata store left locked): the port list
// and the start of the program must not hang on it. Past this the server counts as
// absent; the look goes on, and what it finds shows in the next list.
constexpr auto kPatience = std::chrono::milliseconds(500);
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

std::chrono::steady_clock::time_point MidiJackWatch::patienceEnd() const {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  // A look that has already run past the bound is not waited for again: each caller
  // would otherwise add its own half second.
  return m_looking ? std::min(end, m_lookStarted + kPatience) : end;
}

unsigned MidiJackWatch::generation() {
  std::unique_lock lock(m_mutex);
  m_wake.wait_until(lock, patienceEnd(), [&] { return m_triedOnce; });
  return connected() ? m_generation : 0;
}

std::uint64_t MidiJackWatch::requestLook() {
  std::lock_guard lock(m_mutex);
  if (connected()) return 0;
  const std::uint64_t ticket = ++m_requests;
  m_wake.notify_all();
  return ticket;
}

unsigned MidiJackWatch::awaitLook(std::uint64_t ticket) {
  std::unique_lock lock(m_mutex);
  m_wake.wait_until(lock, patienceEnd(), [&] { return m_served >= ticket; });
  return connected() ? m_generation : 0;
}

std::vector<std::string> MidiJackWatch::midiInputs() { return midiPorts(JackPortIsInput); }

std::vector<std::string> MidiJackWatch::midiOutputs() { return midiPorts(JackPortIsOutput); }

std::vector<std::string> MidiJackWatch::midiPorts(unsigned long flags) {
  std::vector<std::string> names;
  std::unique_lock lock(m_mutex);
  m_wake.wait_until(lock, patienceEnd(), [&] { return m_triedOnce; });
  if (!connected()) return names;
  if (const char** ports = jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
    for (const char** n = ports; *n; ++n) names.emplace_back(*n);
    jack_free(ports);
  }
  return names;
}

bool MidiJackWatch::connectPorts(const std::string& from, const std::string& to) {
  std::lock_guard lock(m_mutex);
  if (!connected()) return false;
  const int result = jack_connect(m_client, from.c_str(), to.c_str());
  return result == 0 || result == EEXIST;
}

void MidiJackWatch::disconnectPorts(const std::string& from, const std::string& to) {
  std::lock_guard lock(m_mutex);
  if (connected()) jack_disconnect(m_client, from.c_str(), to.c_str());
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
  // The graph that shows the connection may not have run a whole cycle yet, and the
  // sending client's own cycle can still be on the old one: wait until the server has
  // started two cycles more, so that the next message goes out on the new link.
  const std::uint32_t seen = lastCycleStart();
  const std::uint32_t cycles = 2 * std::max(bufferSize(), 1u);
  while (std::uint32_t(lastCycleStart() - seen) < cycles) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

unsigned MidiJackWatch::sampleRate() {
  std::lock_guard lock(m_mutex);
  return connected() ? unsigned(jack_get_sample_rate(m_client)) : 0;
}

std::uint32_t MidiJackWatch::lastCycleStart() {
  std::lock_guard lock(m_mutex);
  return connected() ? std::uint32_t(jack_last_frame_time(m_client)) : 0;
}

unsigned MidiJackWatch::bufferSize() {
  std::lock_guard lock(m_mutex);
  return connected() ? unsigned(jack_get_buffer_size(m_client)) : 0;
}

// Runs on a JACK thread when the server goes away.
void MidiJackWatch::onShutdown(void* self) {
  auto* watch = static_cast<MidiJackWatch*>(self);
  WithCancellationHeldOff([watch] {
    {
      std::lock_guard lock(watch->m_mutex);
      watch->m_gone = true;
    }
    watch->m_wake.notify_all();
  });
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
      m_looking = true;
      m_lookStarted = std::chrono::steady_clock::now();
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
      m_looking = false;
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

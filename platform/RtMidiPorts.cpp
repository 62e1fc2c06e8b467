#include "RtMidiPorts.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "MidiLibraryLog.h"

namespace platform {

namespace {
constexpr const char* kOurPortName = "MIDI out";
// How often an absent JACK server is looked for again.
constexpr auto kJackRetry = std::chrono::seconds(1);

std::size_t slot(RtMidiPorts::Backend b) { return b == RtMidiPorts::Backend::Alsa ? 0 : 1; }
}  // namespace

// One RtMidi client. RtMidi reports errors through its callback once one is set (and
// throws before that, or when it has none), so every call is fenced both ways.
struct RtMidiPorts::Sender {
  Backend backend = Backend::Alsa;
  unsigned generation = 0;  // JACK: which connection to the server it belongs to
  std::unique_ptr<RtMidiOut> out;
  bool failed = false;
  std::string error;

  static void onError(RtMidiError::Type, const std::string& text, void* self) {
    auto* s = static_cast<Sender*>(self);
    s->failed = true;
    s->error = text;
  }

  static std::unique_ptr<Sender> create(Backend backend, const std::string& clientName,
                                        unsigned generation, std::string& problem) {
    auto s = std::make_unique<Sender>();
    s->backend = backend;
    s->generation = generation;
    const RtMidi::Api api = backend == Backend::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
    try {
      s->out = std::make_unique<RtMidiOut>(api, clientName);
      // Without support for the API asked for, RtMidi quietly picks another one.
      if (s->out->getCurrentApi() != api) {
        problem = "RtMidi: " + RtMidi::getApiDisplayName(api) + " is not available";
        return nullptr;
      }
      s->out->setErrorCallback(&Sender::onError, s.get());
      return s;
    } catch (const RtMidiError& e) {
      problem = e.getMessage();
    } catch (const std::exception& e) {
      problem = e.what();
    } catch (...) {
      problem = "RtMidi: unknown failure";
    }
    return nullptr;
  }

  /// Index of the named output port in RtMidi's own numbering, or -1.
  int find(const std::string& name) {
    try {
      failed = false;
      const unsigned count = out->getPortCount();
      for (unsigned i = 0; i < count; ++i)
        if (out->getPortName(i) == name) return int(i);
    } catch (...) {
    }
    return -1;
  }
};

// Connecting to JACK costs libjack 10 to 25 ms even when no server answers, too much
// for the port list that every port reset reads. So a thread of its own keeps the
// connection: it connects at once, looks again every second while no server runs, and
// lets go when the server leaves. The list only reads what it found.
class RtMidiPorts::JackProbe {
 public:
  explicit JackProbe(std::string clientName)
      : m_clientName(std::move(clientName)), m_thread([this] { run(); }) {}

  ~JackProbe() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    if (m_client && !m_gone) jack_client_close(m_client);
  }

  /// Which connection to the server is up (they count from 1); 0 while there is none.
  unsigned generation() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return m_triedOnce; });
    return m_client && !m_gone ? m_generation : 0;
  }

  /// The JACK MIDI inputs: the ports a MIDI output can feed.
  std::vector<std::string> midiInputs() {
    std::vector<std::string> names;
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return m_triedOnce; });
    if (!m_client || m_gone) return names;
    if (const char** ports =
            jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
      for (const char** n = ports; *n; ++n) names.emplace_back(*n);
      jack_free(ports);
    }
    return names;
  }

 private:
  // Runs on a JACK thread when the server goes away.
  static void onShutdown(void* self) {
    auto* probe = static_cast<JackProbe*>(self);
    {
      std::lock_guard lock(probe->m_mutex);
      probe->m_gone = true;
    }
    probe->m_wake.notify_all();
  }

  void run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
      if (m_client && m_gone) {
        // Left as it is: see abandon().
        m_client = nullptr;
        m_gone = false;
      }
      if (!m_client) {
        lock.unlock();
        jack_status_t status{};
        const std::string name = m_clientName + "-ports";
        jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (client) {
          jack_on_shutdown(client, &JackProbe::onShutdown, this);
          // Only an active client is told when the server goes.
          jack_activate(client);
        }
        lock.lock();
        m_client = client;
        if (client) ++m_generation;
        m_triedOnce = true;
        m_wake.notify_all();
        if (m_stop) break;
      }
      m_wake.wait_for(lock, kJackRetry, [&] { return m_stop || m_gone; });
    }
  }

  const std::string m_clientName;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  jack_client_t* m_client = nullptr;
  unsigned m_generation = 0;
  bool m_gone = false;
  bool m_triedOnce = false;
  bool m_stop = false;
  std::thread m_thread;  // last: starts once everything above is ready
};

RtMidiPorts::Connection::Connection(RtMidiPorts& owner, Port port, std::unique_ptr<Sender> sender)
    : m_owner(owner), m_port(std::move(port)), m_sender(std::move(sender)) {}

RtMidiPorts::Connection::~Connection() {
  if (m_owner.stale(*m_sender)) {
    m_owner.abandon(std::move(m_sender));
    return;
  }
  try {
    // For JACK this waits (at most a second) for the process cycle to deliver what is
    // still queued, so the notes-off of a reset reach the port before it goes.
    m_sender->out->closePort();
  } catch (...) {
  }
  m_owner.giveBack(std::move(m_sender));
}

bool RtMidiPorts::Connection::send(const std::uint8_t* bytes, std::size_t size) {
  m_sender->failed = false;
  try {
    m_sender->out->sendMessage(bytes, size);
  } catch (...) {
    return false;
  }
  return !m_sender->failed;
}

bool RtMidiPorts::stale(const Sender& sender) {
  return sender.backend == Backend::Jack && sender.generation != m_jack->generation();
}

void RtMidiPorts::abandon(std::unique_ptr<Sender> sender) {
  // A JACK client whose server went away is never touched again, not even to close it:
  // libjack (jackd2 1.9) crashes unregistering the port or closing the client once the
  // server is gone and another client of the process was closed. Its memory is the
  // price of a vanished server.
  if (sender && sender->backend == Backend::Jack) {
    (void)sender->out.release();
    (void)sender.release();
  }
}

RtMidiPorts::~RtMidiPorts() {
  for (std::unique_ptr<Sender>& idle : m_idle)
    if (idle && stale(*idle)) abandon(std::move(idle));
}

RtMidiPorts::RtMidiPorts(std::string clientName) : m_clientName(std::move(clientName)) {
  InstallMidiLibraryLog();
  // Before any JACK client exists: libjack would otherwise try to launch a server.
  ::setenv("JACK_NO_START_SERVER", "1", 0);
  m_jack = std::make_unique<JackProbe>(m_clientName);
}


bool RtMidiPorts::jackReachable() {
  const unsigned generation = m_jack->generation();
  std::unique_ptr<Sender>& idle = m_idle[slot(Backend::Jack)];
  if (idle && idle->generation != generation) abandon(std::move(idle));
  return generation != 0;
}

std::vector<RtMidiPorts::Port> RtMidiPorts::list() {
  std::vector<Port> ports;

  // RtMidi throws when the sequencer device is missing; asking first keeps that path
  // for real surprises.
  if (::access("/dev/snd/seq", R_OK | W_OK) == 0) {
    std::string problem;
    if (!m_alsaLister) m_alsaLister = Sender::create(Backend::Alsa, m_clientName, 0, problem);
    if (m_alsaLister) {
      try {
        const unsigned count = m_alsaLister->out->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
          std::string name = m_alsaLister->out->getPortName(i);
          if (!name.empty()) ports.push_back({Backend::Alsa, std::move(name)});
        }
      } catch (...) {
        m_alsaLister.reset();
      }
    }
  }

  if (jackReachable())
    for (std::string& name : m_jack->midiInputs()) ports.push_back({Backend::Jack, std::move(name)});
  return ports;
}

std::unique_ptr<RtMidiPorts::Sender> RtMidiPorts::takeSender(Backend backend, std::string& problem) {
  const unsigned generation = backend == Backend::Jack ? m_jack->generation() : 0;
  std::unique_ptr<Sender>& idle = m_idle[slot(backend)];
  if (idle && idle->generation == generation) return std::move(idle);
  if (idle && stale(*idle))
    abandon(std::move(idle));
  else
    idle.reset();
  return Sender::create(backend, m_clientName, generation, problem);
}

void RtMidiPorts::giveBack(std::unique_ptr<Sender> sender) {
  if (!sender) return;
  if (stale(*sender)) {
    abandon(std::move(sender));
    return;
  }
  sender->failed = false;
  std::unique_ptr<Sender>& idle = m_idle[slot(sender->backend)];
  if (!idle) idle = std::move(sender);
}

std::unique_ptr<RtMidiPorts::Connection> RtMidiPorts::open(const Port& port, std::string& problem) {
  problem.clear();
  if (port.backend == Backend::Jack && !jackReachable()) {
    problem = "JACK server is not running";
    return nullptr;
  }
  std::unique_ptr<Sender> sender = takeSender(port.backend, problem);
  if (!sender) return nullptr;
  const int index = sender->find(port.name);
  if (index < 0) {
    problem = "port is gone: " + port.name;
    giveBack(std::move(sender));
    return nullptr;
  }
  sender->failed = false;
  try {
    sender->out->openPort(unsigned(index), kOurPortName);
  } catch (const RtMidiError& e) {
    sender->failed = true;
    sender->error = e.getMessage();
  } catch (...) {
    sender->failed = true;
    sender->error = "RtMidi: unknown failure";
  }
  if (sender->failed) {
    problem = sender->error;
    // A half-open RtMidi client is not worth keeping.
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(*this, port, std::move(sender)));
}

}  // namespace platform

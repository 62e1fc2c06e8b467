#include "RtMidiPorts.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "MidiLibraryLog.h"

namespace platform {

namespace {
constexpr const char* kOurPortName = "MIDI out";
// How often an absent JACK server is looked for again. Each look is a failed socket
// connect, cheap, but the port list is read on every port open, so not every time.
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

struct RtMidiPorts::JackProbe {
  jack_client_t* client = nullptr;
  std::atomic<bool> gone{false};
  unsigned generation = 0;
  std::chrono::steady_clock::time_point retryAt{};

  // Runs on a JACK thread when the server goes away.
  static void onShutdown(void* self) { static_cast<JackProbe*>(self)->gone = true; }

  ~JackProbe() {
    if (client) jack_client_close(client);
  }
};

RtMidiPorts::Connection::Connection(RtMidiPorts& owner, Port port, std::unique_ptr<Sender> sender)
    : m_owner(owner), m_port(std::move(port)), m_sender(std::move(sender)) {}

RtMidiPorts::Connection::~Connection() {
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

RtMidiPorts::RtMidiPorts(std::string clientName)
    : m_clientName(std::move(clientName)), m_jack(std::make_unique<JackProbe>()) {
  InstallMidiLibraryLog();
  ::setenv("JACK_NO_START_SERVER", "1", 0);
}

RtMidiPorts::~RtMidiPorts() = default;

bool RtMidiPorts::jackReachable() {
  JackProbe& probe = *m_jack;
  const auto now = std::chrono::steady_clock::now();
  if (probe.client && probe.gone) {
    jack_client_close(probe.client);
    probe.client = nullptr;
    probe.gone = false;
    m_idle[slot(Backend::Jack)].reset();
    probe.retryAt = now;
  }
  if (!probe.client && now >= probe.retryAt) {
    jack_status_t status{};
    const std::string name = m_clientName + "-ports";
    probe.client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (probe.client) {
      ++probe.generation;
      jack_on_shutdown(probe.client, &JackProbe::onShutdown, &probe);
      // An active client is told when the server goes; an inactive one is not.
      jack_activate(probe.client);
    } else {
      probe.retryAt = now + kJackRetry;
    }
  }
  return probe.client != nullptr;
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

  if (jackReachable()) {
    const char** names =
        jack_get_ports(m_jack->client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (names) {
      for (const char** n = names; *n; ++n) ports.push_back({Backend::Jack, *n});
      jack_free(names);
    }
  }
  return ports;
}

std::unique_ptr<RtMidiPorts::Sender> RtMidiPorts::takeSender(Backend backend, std::string& problem) {
  const unsigned generation = backend == Backend::Jack ? m_jack->generation : 0;
  std::unique_ptr<Sender>& idle = m_idle[slot(backend)];
  if (idle && idle->generation == generation) return std::move(idle);
  idle.reset();
  return Sender::create(backend, m_clientName, generation, problem);
}

void RtMidiPorts::giveBack(std::unique_ptr<Sender> sender) {
  if (!sender) return;
  if (sender->backend == Backend::Jack &&
      (sender->generation != m_jack->generation || !m_jack->client || m_jack->gone))
    return;  // belongs to a server that went away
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

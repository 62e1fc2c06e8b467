#include "platform/RtMidiPorts.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/MidiInApi.h"
#include "platform/MidiJackWatch.h"
#include "sound/synth/MidiLibraryLog.h"
#include "platform/RtMidiCalls.h"

namespace platform {

namespace {
constexpr const char* kOurPortName = "MIDI out";

std::size_t slot(RtMidiPorts::Backend b) { return b == RtMidiPorts::Backend::Alsa ? 0 : 1; }
}  // namespace

// One RtMidi client. RtMidi reports errors through its callback once one is set (and
// throws before that, or when it has none), so every call is fenced both ways.
struct RtMidiPorts::Sender {
  Backend backend = Backend::Alsa;
  unsigned generation = 0;  // JACK: which connection to the server it belongs to
  std::string parkedAt;     // JACK: the port it stays connected to while not in use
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
    s->out = NewRtMidiClient<RtMidiOut>(api, clientName, problem);
    if (!s->out) return nullptr;
    s->out->setErrorCallback(&Sender::onError, s.get());
    return s;
  }

  void closePort() {
    parkedAt.clear();
    try {
      // For JACK this waits (at most a second) for the process cycle to deliver what is
      // still queued, so the notes-off of a reset reach the port before it goes.
      out->closePort();
    } catch (...) {
    }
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

RtMidiPorts::Connection::Connection(RtMidiPorts& owner, Port port, std::unique_ptr<Sender> sender)
    : m_owner(owner), m_port(std::move(port)), m_sender(std::move(sender)) {}

RtMidiPorts::Connection::~Connection() {
  if (m_owner.stale(*m_sender)) {
    m_owner.abandon(std::move(m_sender));
    return;
  }
  if (m_port.backend == Backend::Jack)
    // Stays connected: the next open is most often the same port (a reset), and a new
    // JACK connection only carries data once the server has switched graphs, so the
    // first messages after reconnecting could be lost on a loaded machine.
    m_sender->parkedAt = m_port.name;
  else
    m_sender->closePort();  // an ALSA subscription is made and undone at once
  m_owner.giveBack(std::move(m_sender));
}

std::string RtMidiPorts::Connection::lastError() const {
  return m_sender->failed ? m_sender->error : std::string();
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
  return sender.backend == Backend::Jack &&
         sender.generation != MidiJackWatch::instance().generation();
}

void RtMidiPorts::abandon(std::unique_ptr<Sender> sender) { KeepForGood(std::move(sender)); }

RtMidiPorts::~RtMidiPorts() {
  for (std::unique_ptr<Sender>& idle : m_idle) discard(std::move(idle));
}

void RtMidiPorts::discard(std::unique_ptr<Sender> sender) {
  if (!sender) return;
  if (stale(*sender)) {
    abandon(std::move(sender));
    return;
  }
  sender->closePort();
}

RtMidiPorts::RtMidiPorts(std::string clientName) : m_clientName(std::move(clientName)) {
  InstallMidiLibraryLog();
  // A server started since the last look is in the first list already. The look runs
  // while the owner goes on (loading the synth's SoundFont); the first list waits.
  m_firstJackLook = MidiJackWatch::instance().requestLook();
}


bool RtMidiPorts::jackReachable() {
  if (m_firstJackLook != 0) {
    MidiJackWatch::instance().awaitLook(m_firstJackLook);
    m_firstJackLook = 0;
  }
  const unsigned generation = MidiJackWatch::instance().generation();
  std::unique_ptr<Sender>& idle = m_idle[slot(Backend::Jack)];
  if (idle && idle->generation != generation) abandon(std::move(idle));
  return generation != 0;
}

std::vector<RtMidiPorts::Port> RtMidiPorts::list() {
  std::vector<Port> ports;
  m_listProblems.clear();
  const auto noPorts = [this](const std::string& why) {
    if (!m_listProblems.empty()) m_listProblems += '\n';
    m_listProblems += why;
  };

  // RtMidi throws when the sequencer device is missing; asking first keeps that path
  // for real surprises.
  if (::access("/dev/snd/seq", R_OK | W_OK) != 0) {
    noPorts(std::string("ALSA シーケンサ: /dev/snd/seq を開けません (") + std::strerror(errno) + ")");
  } else {
    std::string problem;
    if (!m_alsaLister) m_alsaLister = Sender::create(Backend::Alsa, m_clientName, 0, problem);
    if (m_alsaLister) {
      try {
        const unsigned count = m_alsaLister->out->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
          std::string name = m_alsaLister->out->getPortName(i);
          if (!name.empty() && !IsOwnClientPort(name, m_clientName))
            ports.push_back({Backend::Alsa, std::move(name)});
        }
      } catch (const RtMidiError& e) {
        problem = e.getMessage();
        m_alsaLister.reset();
      } catch (...) {
        problem = "RtMidi: unknown failure";
        m_alsaLister.reset();
      }
    }
    if (!problem.empty())
      noPorts("ALSA シーケンサ: " + problem);
    else if (ports.empty())
      noPorts("ALSA シーケンサ: MIDI を受け取るポートがありません");
  }

  if (!jackReachable()) {
    noPorts("JACK: サーバが動いていません");
    return ports;
  }
  const std::size_t alsaPorts = ports.size();
  // The program's own MIDI input is no output: what it got would be played into it again.
  for (std::string& name : MidiJackWatch::instance().midiInputs())
    if (!IsOwnClientPort(name, m_clientName)) ports.push_back({Backend::Jack, std::move(name)});
  if (ports.size() == alsaPorts) noPorts("JACK: MIDI 入力ポートがありません");
  return ports;
}

std::unique_ptr<RtMidiPorts::Sender> RtMidiPorts::takeSender(Backend backend, std::string& problem) {
  const unsigned generation =
      backend == Backend::Jack ? MidiJackWatch::instance().generation() : 0;
  std::unique_ptr<Sender>& idle = m_idle[slot(backend)];
  if (idle && idle->generation == generation) return std::move(idle);
  discard(std::move(idle));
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
  if (!idle)
    idle = std::move(sender);
  else
    discard(std::move(sender));
}

std::unique_ptr<RtMidiPorts::Connection> RtMidiPorts::open(const Port& port, std::string& problem) {
  problem.clear();
  if (port.backend == Backend::Jack && !jackReachable()) {
    problem = "JACK server is not running";
    return nullptr;
  }
  std::unique_ptr<Sender> sender = takeSender(port.backend, problem);
  if (!sender) return nullptr;
  if (!sender->parkedAt.empty()) {
    // Still connected there, unless the port went and came back meanwhile.
    if (sender->parkedAt == port.name &&
        MidiJackWatch::instance().connectionCount(port.name) > 0) {
      sender->parkedAt.clear();
      return std::unique_ptr<Connection>(new Connection(*this, port, std::move(sender)));
    }
    sender->closePort();
  }
  const int index = sender->find(port.name);
  if (index < 0) {
    problem = "port is gone: " + port.name;
    giveBack(std::move(sender));
    return nullptr;
  }
  const int connectionsBefore =
      port.backend == Backend::Jack ? MidiJackWatch::instance().connectionCount(port.name) : 0;
  sender->failed = false;
  if (std::string thrown = RtMidiFailure([&] { sender->out->openPort(unsigned(index), kOurPortName); });
      !thrown.empty()) {
    sender->failed = true;
    sender->error = std::move(thrown);
  }
  if (sender->failed) {
    problem = sender->error;
    // A half-open RtMidi client is not worth keeping.
    return nullptr;
  }
  // The first message after an open (the program change after choosing a port) must not
  // go out before the server runs the new connection. Past the limit the port is used
  // all the same: a slow server is no reason to refuse it.
  if (port.backend == Backend::Jack)
    MidiJackWatch::instance().waitForConnection(port.name, connectionsBefore,
                                                std::chrono::milliseconds(500));
  return std::unique_ptr<Connection>(new Connection(*this, port, std::move(sender)));
}

}  // namespace platform

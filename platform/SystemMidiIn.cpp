// The real MIDI input: the program's own RtMidi port (JACK when a server runs, else the
// ALSA sequencer), and one source chosen by name.
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/CancellationHold.h"
#include "platform/MidiInApi.h"
#include "platform/MidiJackWatch.h"
#include "sound/synth/MidiLibraryLog.h"
#include "platform/RtMidiCalls.h"

namespace platform {
namespace {

// The short name of every input port the program makes.
constexpr const char* kOwnPortName = "midi_in";

enum class Backend { Alsa, Jack };

bool AlsaReachable() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

std::string AlsaUnreachable() {
  return std::string("ALSA シーケンサ: /dev/snd/seq を開けません (") + std::strerror(errno) + ")";
}

// One RtMidi input client. RtMidi reports errors through its callback once one is set,
// and throws before that: every call is fenced both ways.
struct Listener {
  Backend backend = Backend::Alsa;
  unsigned generation = 0;  // JACK: which connection to the server it belongs to
  std::unique_ptr<RtMidiIn> in;
  bool failed = false;
  std::string error;

  static void onError(RtMidiError::Type type, const std::string& text, void* self) {
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    auto* l = static_cast<Listener*>(self);
    l->failed = true;
    l->error = text;
  }

  bool stale() const {
    return backend == Backend::Jack && generation != MidiJackWatch::instance().generation();
  }

  /// The ports in RtMidi's own numbering.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    RtMidiFailure([&] {
      const unsigned count = in->getPortCount();
      for (unsigned i = 0; i < count; ++i) out.push_back(in->getPortName(i));
    });
    return out;
  }

  /// Index of the named port in RtMidi's own numbering, or -1.
  int find(const std::string& name) {
    const std::vector<std::string> all = names();
    const auto it = std::find(all.begin(), all.end(), name);
    return it == all.end() ? -1 : int(it - all.begin());
  }
};

// Closes the client, or keeps it for good when its JACK server went away.
void Discard(std::unique_ptr<Listener> listener) {
  if (!listener) return;
  if (listener->stale()) {
    KeepForGood(std::move(listener));
    return;
  }
  RtMidiFailure([&] { listener->in->closePort(); });
  listener.reset();
}

class SystemMidiIn final : public MidiInApi {
 public:
  explicit SystemMidiIn(std::string clientName) : m_clientName(std::move(clientName)) {
    InstallMidiLibraryLog();
  }

  ~SystemMidiIn() override {
    setReceiver(nullptr);
    std::lock_guard lock(m_mutex);
    stopListening();
    Discard(std::move(m_own));
    Discard(std::move(m_alsaLister));
  }

  void setReceiver(Receiver receiver) override {
    std::lock_guard lock(m_receiverMutex);
    m_receiver = std::move(receiver);
  }

  bool openOwnPort() override {
    std::lock_guard lock(m_mutex);
    m_problem.clear();
    dropStale();
    if (m_own) return true;
    std::string problems;
    MidiJackWatch& watch = MidiJackWatch::instance();
    if (watch.connectNow() != 0) {
      // JACK names the client itself (a second "Kanora" becomes "Kanora-01"): the port
      // that was not there before is ours.
      const std::vector<std::string> before = watch.midiInputs();
      std::string problem;
      if (auto l = makeListener(Backend::Jack, true, problem)) {
        if (openVirtual(*l, problem)) {
          m_ownName = newOwnPort(before, watch.midiInputs());
          m_own = std::move(l);
          return true;
        }
        Discard(std::move(l));
      }
      problems = "JACK: " + problem;
    } else {
      problems = "JACK: サーバが動いていません";
    }
    if (AlsaReachable()) {
      std::string problem;
      if (auto l = makeListener(Backend::Alsa, true, problem)) {
        if (openVirtual(*l, problem)) {
          m_ownName = m_clientName + ":" + kOwnPortName;
          m_own = std::move(l);
          return true;
        }
        Discard(std::move(l));
      }
      problems += "\nALSA シーケンサ: " + problem;
    } else {
      problems += "\n" + AlsaUnreachable();
    }
    m_problem = problems;
    return false;
  }

  std::string ownPortName() const override {
    std::lock_guard lock(m_mutex);
    return m_own ? m_ownName : std::string();
  }

  std::vector<std::string> sources() override {
    std::lock_guard lock(m_mutex);
    dropStale();
    std::vector<std::string> names;
    for (auto& [name, backend] : listSources()) names.push_back(name);
    return names;
  }

  bool listenTo(const std::string& source) override {
    std::lock_guard lock(m_mutex);
    m_problem.clear();
    dropStale();
    stopListening();
    if (source.empty()) return true;
    const auto listed = listSources();
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [&](const auto& entry) { return entry.first == source; });
    if (it == listed.end()) {
      m_problem = source + ": ポートがありません";
      return false;
    }
    const Backend backend = it->second;
    // A JACK source is connected to the own JACK port, as a patchbay would: the link
    // shows there and can be undone there. Anything else is opened by a client of its
    // own backend, since an ALSA port cannot be linked to a JACK one.
    if (backend == Backend::Jack && m_own && m_own->backend == Backend::Jack) {
      if (!MidiJackWatch::instance().connectPorts(source, m_ownName)) {
        m_problem = source + ": " + m_ownName + " に接続できません";
        return false;
      }
      m_source = source;
      m_sourceBackend = backend;
      m_sourceGeneration = m_own->generation;
      m_connected = true;
      return true;
    }
    std::string problem;
    auto l = makeListener(backend, true, problem);
    if (!l) {
      m_problem = source + ": " + problem;
      return false;
    }
    const int index = l->find(source);
    if (index < 0) {
      m_problem = source + ": ポートがありません";
      Discard(std::move(l));
      return false;
    }
    if (std::string thrown = RtMidiFailure([&] { l->in->openPort(unsigned(index), kOwnPortName); });
        !thrown.empty()) {
      l->failed = true;
      l->error = std::move(thrown);
    }
    if (l->failed) {
      m_problem = source + ": " + l->error;
      Discard(std::move(l));
      return false;
    }
    m_source = source;
    m_sourceBackend = backend;
    m_sourceGeneration = l->generation;
    m_direct = std::move(l);
    return true;
  }

  std::string source() const override {
    std::lock_guard lock(m_mutex);
    return m_source;
  }

  bool sourcePresent() override {
    std::lock_guard lock(m_mutex);
    if (m_source.empty()) return true;
    if (m_sourceBackend == Backend::Jack) {
      if (m_sourceGeneration != MidiJackWatch::instance().generation()) return false;
      return MidiJackWatch::instance().connectionCount(m_source) >= 0;
    }
    if (!AlsaReachable() || !alsaLister()) return false;
    const std::vector<std::string> names = m_alsaLister->names();
    return std::find(names.begin(), names.end(), m_source) != names.end();
  }

  std::string lastProblemDetails() const override {
    std::lock_guard lock(m_mutex);
    return m_problem;
  }

 private:
  static void onMessage(double, std::vector<unsigned char>* message, void* self) {
    if (!message || message->empty()) return;
    WithCancellationHeldOff([&] { static_cast<SystemMidiIn*>(self)->deliver(*message); });
  }

  void deliver(const std::vector<unsigned char>& message) {
    std::lock_guard lock(m_receiverMutex);
    if (m_receiver) m_receiver(message.data(), message.size());
  }

  std::unique_ptr<Listener> makeListener(Backend backend, bool receive, std::string& problem) {
    auto l = std::make_unique<Listener>();
    l->backend = backend;
    l->generation = backend == Backend::Jack ? MidiJackWatch::instance().generation() : 0;
    const RtMidi::Api api = backend == Backend::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
    l->in = NewRtMidiClient<RtMidiIn>(api, m_clientName, problem);
    if (!l->in) return nullptr;
    l->in->setErrorCallback(&Listener::onError, l.get());
    if (receive) {
      // System exclusive, clock and active sensing never play a note.
      l->in->ignoreTypes(true, true, true);
      l->in->setCallback(&SystemMidiIn::onMessage, this);
    }
    return l;
  }

  static bool openVirtual(Listener& l, std::string& problem) {
    if (std::string thrown = RtMidiFailure([&] { l.in->openVirtualPort(kOwnPortName); });
        !thrown.empty()) {
      l.failed = true;
      l.error = std::move(thrown);
    }
    if (l.failed) problem = l.error;
    return !l.failed;
  }

  // The own JACK port among the inputs now: the one of ours that was not there before,
  // or, should another program have added one at the same moment, any of ours.
  std::string newOwnPort(const std::vector<std::string>& before,
                         const std::vector<std::string>& after) const {
    const std::string suffix = std::string(":") + kOwnPortName;
    std::string any;
    for (const std::string& name : after) {
      if (!name.ends_with(suffix) || !IsOwnClientPort(name, m_clientName)) continue;
      if (std::find(before.begin(), before.end(), name) == before.end()) return name;
      if (any.empty()) any = name;
    }
    return any.empty() ? m_clientName + suffix : any;
  }

  Listener* alsaLister() {
    if (!m_alsaLister) {
      std::string problem;
      m_alsaLister = makeListener(Backend::Alsa, false, problem);
    }
    return m_alsaLister.get();
  }

  std::vector<std::pair<std::string, Backend>> listSources() {
    std::vector<std::pair<std::string, Backend>> listed;
    if (AlsaReachable() && alsaLister())
      for (std::string& name : m_alsaLister->names())
        if (!name.empty() && !IsOwnClientPort(name, m_clientName))
          listed.emplace_back(std::move(name), Backend::Alsa);
    MidiJackWatch& watch = MidiJackWatch::instance();
    if (watch.generation() != 0) {
      for (std::string& name : watch.midiOutputs())
        if (!IsOwnClientPort(name, m_clientName)) listed.emplace_back(std::move(name), Backend::Jack);
    }
    return listed;
  }

  // Clients of a JACK server that went away: the own port is made again by the next
  // openOwnPort, on the server that runs then.
  void dropStale() {
    if (m_own && m_own->stale()) {
      KeepForGood(std::move(m_own));
      m_ownName.clear();
    }
    if (m_direct && m_direct->stale()) KeepForGood(std::move(m_direct));
  }

  void stopListening() {
    if (m_connected && !m_source.empty() && m_own && !m_own->stale())
      MidiJackWatch::instance().disconnectPorts(m_source, m_ownName);
    m_connected = false;
    Discard(std::move(m_direct));
    m_source.clear();
  }

  const std::string m_clientName;
  mutable std::mutex m_mutex;
  std::unique_ptr<Listener> m_own;  // the own port
  std::string m_ownName;
  std::unique_ptr<Listener> m_direct;  // a source opened by a client of its own
  std::unique_ptr<Listener> m_alsaLister;
  std::string m_source;
  Backend m_sourceBackend = Backend::Alsa;
  unsigned m_sourceGeneration = 0;  // JACK: the server the source was found on
  bool m_connected = false;  // the source is linked to the own JACK port
  std::string m_problem;

  std::mutex m_receiverMutex;
  Receiver m_receiver;
};

}  // namespace

std::unique_ptr<MidiInApi> CreateSystemMidiIn(const std::string& clientName) {
  return std::make_unique<SystemMidiIn>(clientName);
}

bool IsOwnClientPort(const std::string& portName, const std::string& clientName) {
  const std::size_t colon = portName.find(':');
  if (colon == std::string::npos || clientName.empty()) return false;
  const std::string_view client(portName.data(), colon);
  if (client == clientName) return true;
  if (!client.starts_with(clientName) || client.size() < clientName.size() + 2 ||
      client[clientName.size()] != '-')
    return false;
  const std::string_view number = client.substr(clientName.size() + 1);
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace platform

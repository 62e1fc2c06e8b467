#pragma once
// The machine's MIDI output ports through RtMidi: the ALSA sequencer and JACK.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

/// @brief Lists and opens MIDI output ports. A backend that cannot be reached (no
/// /dev/snd/seq, no JACK server) simply has no ports; nothing here throws. Not thread
/// safe: one owner calls it.
class RtMidiPorts {
  struct Sender;

 public:
  enum class Backend { Alsa, Jack };
  struct Port {
    Backend backend;
    std::string name;  // as the backend names it, e.g. "midi-monitor:input"
    bool operator==(const Port&) const = default;
  };

  /// An open port. Destroying it ends its use; what was sent is still delivered. A JACK
  /// connection is kept (idle) for the next open of the same port.
  class Connection {
   public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    /// False when the backend refused the bytes (its queue is full or it went away).
    bool send(const std::uint8_t* bytes, std::size_t size);
    /// What the backend said when it last refused something; empty if it said nothing.
    std::string lastError() const;
    const Port& port() const { return m_port; }

   private:
    friend class RtMidiPorts;
    Connection(RtMidiPorts& owner, Port port, std::unique_ptr<Sender> sender);
    RtMidiPorts& m_owner;
    Port m_port;
    std::unique_ptr<Sender> m_sender;
  };

  explicit RtMidiPorts(std::string clientName);
  ~RtMidiPorts();
  RtMidiPorts(const RtMidiPorts&) = delete;
  RtMidiPorts& operator=(const RtMidiPorts&) = delete;

  /// The ports present now: ALSA sequencer ports first, then JACK MIDI inputs; never a
  /// port of the program's own clients (IsOwnClientPort), its MIDI input among them.
  std::vector<Port> list();
  /// Why a backend added no port to the last list, one line per such backend (the
  /// sequencer device missing, no JACK server, or simply no port); empty when both did.
  const std::string& listProblems() const { return m_listProblems; }
  /// Opens a port found by list(). Null when it is gone or refused; problem says why.
  std::unique_ptr<Connection> open(const Port& port, std::string& problem);

 private:
  std::unique_ptr<Sender> takeSender(Backend backend, std::string& problem);
  void giveBack(std::unique_ptr<Sender> sender);
  /// True for a JACK client of a server that is gone.
  bool stale(const Sender& sender);
  void abandon(std::unique_ptr<Sender> sender);
  /// Closes a sender's port and drops it (or abandons it when stale).
  void discard(std::unique_ptr<Sender> sender);
  bool jackReachable();

  std::string m_clientName;
  std::string m_listProblems;
  // The JACK look asked for at construction, still to be waited for by the first list.
  std::uint64_t m_firstJackLook = 0;
  std::unique_ptr<Sender> m_alsaLister;  // lists the ALSA ports
  // One sender per backend is kept when not in use, so reopening a port (every reset)
  // does not create a sequencer or JACK client each time; for JACK it even stays
  // connected to the port it served.
  std::unique_ptr<Sender> m_idle[2];
};

}  // namespace platform

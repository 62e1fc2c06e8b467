#pragma once
// The process's one connection to the JACK server, shared by the MIDI ports and the
// built-in synth's audio output.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;

namespace platform {

/// @brief Keeps in touch with the JACK server from a thread of its own. libjack needs 10
/// to 25 ms to find that no server runs, too long for the port list each port reset
/// reads, so the thread looks (at once, then every second while none runs) and the
/// callers read what it found. Each connection gets a new generation number, which
/// tells a JACK client made for an earlier server, now gone, from a live one.
class MidiJackWatch {
 public:
  /// The watch of the process, started on first use and never destroyed (its thread
  /// and its JACK client end with the process).
  static MidiJackWatch& instance();

  /// Which connection to the server is up, counting from 1; 0 while there is none.
  /// Does not wait for libjack (except for the very first look of the process). Every
  /// wait for a look is bounded (half a second, and not again for a look that overran
  /// it): an answer of 0 rather than a hang.
  unsigned generation();
  /// Looks for a server now when none is connected, and returns generation().
  unsigned connectNow() { return awaitLook(requestLook()); }
  /// Asks for a look now when no server is connected, without waiting for it; the
  /// ticket to wait for it with (0: nothing to wait for).
  std::uint64_t requestLook();
  /// Waits (bounded, as every wait here) for the look of the ticket; generation().
  unsigned awaitLook(std::uint64_t ticket);
  /// The JACK MIDI inputs: the ports a MIDI output can feed.
  std::vector<std::string> midiInputs();
  /// The JACK MIDI outputs: the ports a MIDI input can listen to.
  std::vector<std::string> midiOutputs();
  /// Connects two ports of any clients, as a patchbay does; true when they are
  /// connected now (also when they already were).
  bool connectPorts(const std::string& from, const std::string& to);
  /// Undoes connectPorts; nothing when they are not connected or not there.
  void disconnectPorts(const std::string& from, const std::string& to);
  /// How many connections the port has in the graph the server runs now; -1 when the
  /// port or the server is not there.
  int connectionCount(const std::string& port);
  /// Waits (at most the limit) until the port has more connections than before. A new
  /// connection only takes effect when the server switches graphs at the start of a
  /// cycle (later still on a loaded machine); what a new port sends before that goes
  /// nowhere.
  bool waitForConnection(const std::string& port, int before, std::chrono::milliseconds limit);
  /// Frames per process cycle of the server connected now (it can change while the
  /// server runs); 0 while there is none.
  unsigned bufferSize();
  /// Frames per second of the server connected now; 0 while there is none.
  unsigned sampleRate();
  /// The frame time at which the server's current process cycle started; 0 while there
  /// is none.
  std::uint32_t lastCycleStart();

 private:
  MidiJackWatch();
  void run();
  static void onShutdown(void* self);
  bool connected() const { return m_client && !m_gone; }
  std::vector<std::string> midiPorts(unsigned long flags);
  /// Until when a caller waits for the look in progress or asked for.
  std::chrono::steady_clock::time_point patienceEnd() const;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  jack_client_t* m_client = nullptr;
  unsigned m_generation = 0;
  bool m_gone = false;
  bool m_triedOnce = false;
  bool m_looking = false;  // the thread is inside libjack, opening its client
  std::chrono::steady_clock::time_point m_lookStarted;
  std::uint64_t m_requests = 0;  // connectNow calls made
  std::uint64_t m_served = 0;    // of those, the ones answered by a look
};

}  // namespace platform

#pragma once
// MIDI input: the ports a MIDI keyboard can play the program from, and the program's own
// input port that other programs (a patchbay) connect to. The real one
// (CreateSystemMidiIn) speaks to the ALSA sequencer and JACK through RtMidi; tests use a
// double. How results and problems are reported: ResultConventions.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

/// @brief The MIDI input of the program: one port of its own, and at most one source
/// chosen by name whose messages reach the program as well.
class MidiInApi {
 public:
  /// Gets every message that arrives (running status resolved, system exclusive and
  /// clock messages left out). Called on a thread of the MIDI library, in the middle
  /// of its real-time work: it must hand the message on and return.
  using Receiver = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

  virtual ~MidiInApi() = default;
  /// Where the messages go from now on; none drops them. Once it returns, the receiver
  /// given before is no longer called, nor running.
  virtual void setReceiver(Receiver receiver) = 0;
  /// Opens the program's own input port: a JACK port when a JACK server runs, else an
  /// ALSA sequencer port. False when neither could be made (lastProblemDetails says
  /// why). Opening it again once it is open does nothing.
  virtual bool openOwnPort() = 0;
  /// The full name of the own port as patchbays show it ("Kanora:midi_in"); empty
  /// while there is none.
  virtual std::string ownPortName() const = 0;
  /// The ports that can be listened to now, by the names their backend gives them:
  /// ALSA sequencer ports first, then JACK MIDI outputs. The program's own ports are
  /// not among them: listening to its own output would play every note back into it.
  virtual std::vector<std::string> sources() = 0;
  /// Listens to the source of that name besides the own port, instead of the one
  /// listened to before; an empty name listens to none. False when it is not there or
  /// refused (lastProblemDetails says why): then none is listened to.
  virtual bool listenTo(const std::string& source) = 0;
  /// The source listened to now; empty for none.
  virtual std::string source() const = 0;
  /// False when the source listened to has gone since (its program ended, its device
  /// was unplugged, its server stopped); true while it is there or when there is none.
  virtual bool sourcePresent() = 0;
  /// What the backends said about the last call that failed; empty if nothing.
  virtual std::string lastProblemDetails() const = 0;
};

/// The machine's MIDI input, with the client name shown in the ALSA sequencer and JACK.
/// Never throws; a backend that cannot be reached adds no sources.
std::unique_ptr<MidiInApi> CreateSystemMidiIn(const std::string& clientName = "Kanora");

/// True for a port of the program's own clients, by its name as RtMidi or JACK give it:
/// the client part is `clientName`, or, on JACK, `clientName` with the "-NN" JACK adds to
/// tell clients of one name apart. Such a port is neither offered as a MIDI output nor
/// as a MIDI input: either way the program would be playing into itself.
bool IsOwnClientPort(const std::string& portName, const std::string& clientName);

}  // namespace platform

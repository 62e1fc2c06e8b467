#pragma once
// What the RtMidi clients of the MIDI layer share: calling RtMidi without letting it
// throw, and keeping the JACK clients of a server that went away.
#include <rtmidi/RtMidi.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

/// Runs an RtMidi call. RtMidi throws where no error callback is set yet (and for some
/// failures even then): what it threw, as text; empty when it threw nothing.
template <typename Call>
std::string RtMidiFailure(Call&& call) {
  try {
    call();
    return {};
  } catch (const RtMidiError& e) {
    return e.getMessage();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "RtMidi: unknown failure";
  }
}

/// A new RtMidi client (RtMidiIn or RtMidiOut) on the backend asked for, or null with the
/// reason in `problem`. RtMidi quietly falls back to another backend when the one asked
/// for is missing; that counts as a failure here, since each client watches one backend.
template <typename Client>
std::unique_ptr<Client> NewRtMidiClient(RtMidi::Api api, const std::string& clientName,
                                        std::string& problem) {
  std::unique_ptr<Client> client;
  problem = RtMidiFailure([&] { client = std::make_unique<Client>(api, clientName); });
  if (!problem.empty()) return nullptr;
  if (client->getCurrentApi() != api) {
    problem = "RtMidi: " + RtMidi::getApiDisplayName(api) + " is not available";
    return nullptr;
  }
  return client;
}

/// Keeps a JACK client whose server went away for the rest of the process, never
/// touching it again, not even to close it: libjack (jackd2 1.9) crashes unregistering a
/// port or closing a client once the server is gone. Its memory is the price of a
/// vanished server; it stays listed here so that it is known, not lost.
template <typename Client>
void KeepForGood(std::unique_ptr<Client> client) {
  if (!client) return;
  static std::mutex mutex;
  static auto* kept = new std::vector<Client*>;
  std::lock_guard lock(mutex);
  kept->push_back(client.release());
}

}  // namespace platform

#pragma once
// A MIDI input with the sources a test names: listening to one is recorded, a source
// can be taken away, and messages are sent as a keyboard would, from a thread of their
// own as the MIDI library calls.
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MidiInApi.h"

class FakeMidiIn : public platform::MidiInApi {
 public:
  std::vector<std::string> sourceNames;
  std::string ownPort = "Kanora:midi_in";
  bool refuse = false;  // listenTo fails for every source
  std::vector<std::string> listened;  // every listenTo, in order

  void setReceiver(Receiver receiver) override {
    std::lock_guard lock(m_mutex);
    m_receiver = std::move(receiver);
  }
  bool openOwnPort() override { return true; }
  std::string ownPortName() const override { return ownPort; }
  std::vector<std::string> sources() override { return sourceNames; }
  bool listenTo(const std::string& source) override {
    listened.push_back(source);
    m_source.clear();
    if (source.empty()) return true;
    if (refuse || std::find(sourceNames.begin(), sourceNames.end(), source) == sourceNames.end())
      return false;
    m_source = source;
    return true;
  }
  std::string source() const override { return m_source; }
  bool sourcePresent() override {
    return m_source.empty() ||
           std::find(sourceNames.begin(), sourceNames.end(), m_source) != sourceNames.end();
  }
  std::string lastProblemDetails() const override { return refuse ? "refused" : ""; }

  /// Sends the message from another thread and waits until the receiver has it.
  void Send(std::vector<std::uint8_t> bytes) {
    std::thread([&] {
      std::lock_guard lock(m_mutex);
      if (m_receiver) m_receiver(bytes.data(), bytes.size());
    }).join();
  }

 private:
  std::mutex m_mutex;
  Receiver m_receiver;
  std::string m_source;
};

#include "platform/devices/MidiDeviceList.h"

#include <algorithm>

namespace platform {
namespace {

constexpr const char* kEllipsis = "…";  // three bytes of UTF-8
constexpr std::size_t kEllipsisBytes = 3;
// Bytes of the end a shortened name keeps at most: enough for "MIDI 1 20:0" or
// "Port-3 14:3", the part where ports of one device differ.
constexpr std::size_t kTailBytes = 16;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `bytes` bytes, or fewer so that no UTF-8 sequence is cut in half.
std::string Head(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && IsContinuationByte(text[bytes])) --bytes;
  return text.substr(0, bytes);
}

// At most the last `bytes` bytes, starting at a word when one starts within them.
std::string Tail(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t start = text.size() - bytes;
  const std::size_t word = text.find(' ', start);
  if (word != std::string::npos && word + 1 < text.size()) return text.substr(word + 1);
  while (start < text.size() && IsContinuationByte(text[start])) ++start;
  return text.substr(start);
}

void Erase(std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at != std::string::npos) text.erase(at, part.size());
}

// "client:port" where the port's name starts with the client's: the client adds nothing.
// ALSA names its ports "Midi Through:Midi Through Port-0 14:0", JACK hardware ports
// look alike ("USB MIDI:USB MIDI MIDI 1 (playback)").
void DropRepeatedClient(std::string& name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos || colon == 0) return;
  const std::string client = name.substr(0, colon);
  std::size_t port = colon + 1;
  while (port < name.size() && name[port] == ' ') ++port;
  if (name.compare(port, client.size(), client) == 0) name.erase(0, port);
}

std::string ShortDeviceName(std::string name) {
  if (name.size() <= kDeviceNameBytes) return name;
  // Every port listed takes MIDI in: a bridge's direction mark tells nothing here.
  Erase(name, " (playback)");
  Erase(name, "(playback)");
  DropRepeatedClient(name);
  if (name.size() <= kDeviceNameBytes) return name;
  const std::string tail = Tail(name, kTailBytes);
  return Head(name, kDeviceNameBytes - kEllipsisBytes - tail.size()) + kEllipsis + tail;
}

}  // namespace

std::vector<std::string> ShortDeviceNames(const std::vector<std::string>& portNames) {
  std::vector<std::string> names;
  names.reserve(portNames.size());
  for (const std::string& port : portNames) {
    std::string name = ShortDeviceName(port);
    // Two ports that still read alike get a number at the end, so the list tells them
    // apart and a port can be found again by its name.
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n) {
      const std::string mark = "#" + std::to_string(n);
      name = Head(ShortDeviceName(port), kDeviceNameBytes - mark.size()) + mark;
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace platform

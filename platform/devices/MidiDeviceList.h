#pragma once
// The MIDI output device list as the program shows it: one name of at most 31 bytes per
// device, and the list entry of a device id (entry 0 is the MIDI mapper).
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

/// Bytes a device name may hold, as the szPname field of MIDIOUTCAPSA without its zero.
inline constexpr std::size_t kDeviceNameBytes = 31;

/// @brief The names to show for the ports, in the same order: each at most
/// kDeviceNameBytes of UTF-8 and no two alike. A name that is too long loses first what
/// tells nothing (a client prefix the port name repeats, a "(playback)" mark), then its
/// middle: the end, where ports of one client differ (numbers, addresses), is kept.
std::vector<std::string> ShortDeviceNames(const std::vector<std::string>& portNames);

/// The list entry of a device id: 0 for the MIDI mapper (-1), k + 1 for device k, and
/// -1 (no entry) for any other id. Never overflows, whatever the settings held.
constexpr int DeviceListEntry(int deviceId) {
  return deviceId >= -1 && deviceId < INT_MAX ? deviceId + 1 : -1;
}

}  // namespace platform

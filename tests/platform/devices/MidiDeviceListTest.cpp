// The device list's names, from port names as ALSA and JACK give them, and the list
// entry of a stored device id.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "platform/devices/MidiDeviceList.h"

using platform::DeviceListEntry;
using platform::kDeviceNameBytes;
using platform::ShortDeviceNames;

namespace {

// True when every multi-byte UTF-8 sequence is whole.
bool WholeUtf8(const std::string& s) {
  // Walks the string one sequence at a time, reading its length from the lead byte and then
  // checking that many continuation bytes.
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Lead byte patterns: below 0x80 is one byte, 110xxxxx two, 1110xxxx three, 11110xxx four. A
    // stray continuation byte (10xxxxxx) or 0xF8 and above gives 0 and fails. For example, 0xE3 >>
    // 4 is 0xE, so 3.
    const std::size_t length = c < 0x80 ? 1 : c >> 5 == 0x6 ? 2 : c >> 4 == 0xE ? 3 : c >> 3 == 0x1E ? 4 : 0;
    // A sequence that runs past the end is how a name cut inside a character shows up.
    if (length == 0 || i + length > s.size()) return false;
    // Each following byte must have the form 10xxxxxx; anything else means a broken sequence.
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// One listing of output ports and the names the device list should show for it, matched index for
// index.
struct Machine {
  const char* what;
  // Raw names as the backend reports them, often "client:port" with the client repeated in the
  // port part.
  std::vector<std::string> ports;  // as RtMidi (ALSA) and libjack (JACK) name them
  std::vector<std::string> shown;
};

// The cases cover names that fit and stay as they are, and long names cut to keep their start and
// end around "…". They also cover Japanese text cut on character boundaries and names that would
// collide, which get "#2", "#3".
const Machine kMachines[] = {
    {"ALSA's through ports: the client repeats in the port's name",
     {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-1 14:1",
      "Midi Through:Midi Through Port-2 14:2", "Midi Through:Midi Through Port-3 14:3"},
     {"Midi Through Port-0 14:0", "Midi Through Port-1 14:1", "Midi Through Port-2 14:2",
      "Midi Through Port-3 14:3"}},
    {"ALSA hardware and soft synths; names that fit stay as they are",
     {"Scarlett 2i4 USB:Scarlett 2i4 USB MIDI 1 20:0", "TiMidity:TiMidity port 0 128:0",
      "TiMidity:TiMidity port 1 128:1", "FLUID Synth (2245):Synth input port (2245:0) 128:0"},
     {"Scarlett 2i4 USB MIDI 1 20:0", "TiMidity:TiMidity port 0 128:0",
      "TiMidity:TiMidity port 1 128:1", "FLUID Synth (2…(2245:0) 128:0"}},
    {"ALSA virtual raw MIDI: long client names, the numbers at the end",
     {"Virtual Raw MIDI 2-0:VirMIDI 2-0 24:0", "Virtual Raw MIDI 2-1:VirMIDI 2-1 25:0"},
     {"Virtual Raw MIDI 2-0…2-0 24:0", "Virtual Raw MIDI 2-1…2-1 25:0"}},
    {"JACK hardware ports: client repeated, a playback mark",
     {"Launchkey Mini MK3:Launchkey Mini MK3 MIDI 1 (playback)",
      "Launchkey Mini MK3:Launchkey Mini MK3 MIDI 2 (playback)",
      "USB Uno MIDI Interface:USB Uno MIDI Interface MIDI 1 (playback)"},
     {"Launchkey Mini MK3 MIDI 1", "Launchkey Mini MK3 MIDI 2", "USB Uno MIDI Interface MIDI 1"}},
    {"JACK bridges of ALSA ports (a2jmidid, PipeWire) and plain JACK clients",
     {"a2j:Midi Through [14] (playback): Midi Through Port-0",
      "a2j:Midi Through [14] (playback): Midi Through Port-1",
      "Midi-Bridge:Midi Through:(playback_0) Midi Through Port-0",
      "Midi-Bridge:Midi Through:(playback_1) Midi Through Port-1", "system:midi_playback_1",
      "kmon1234:input"},
     {"a2j:Midi Throu…Through Port-0", "a2j:Midi Throu…Through Port-1",
      "Midi-Bridge:Mi…Through Port-0", "Midi-Bridge:Mi…Through Port-1", "system:midi_playback_1",
      "kmon1234:input"}},
    {"a Japanese name is cut between characters, never inside one",
     {"ピアノ音源クライアント:ピアノ音源ポート 番号 1 128:0"},
     {"ピアノ音…番号 1 128:0"}},
    {"names alike at both ends and different only in the middle get a number",
     {"Studio Rack Expander Left Unit:MIDI 1", "Studio Rack Expander Right Unit:MIDI 1",
      "Studio Rack Expander Front Unit:MIDI 1"},
     {"Studio Rack Expan…Unit:MIDI 1", "Studio Rack Expan…Unit:MIDI#2",
      "Studio Rack Expan…Unit:MIDI#3"}},
};

// For each listing, checks the byte bound, whole UTF-8, the exact expected text, and that the set
// of shown names is as large as the list, so none repeat.
TEST(DeviceNames, EveryNameFitsItsBytesAndNoTwoAreAlike) {
  for (const Machine& m : kMachines) {
    SCOPED_TRACE(m.what);
    const std::vector<std::string> shown = ShortDeviceNames(m.ports);
    ASSERT_EQ(shown.size(), m.ports.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // The bound is in bytes, not characters, so the three-byte UTF-8 "…" and each Japanese
      // character count fully.
      EXPECT_LE(shown[i].size(), kDeviceNameBytes) << shown[i];
      EXPECT_TRUE(WholeUtf8(shown[i])) << shown[i];
      EXPECT_EQ(shown[i], m.shown[i]) << m.ports[i];
    }
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size());
  }
}

// The same port, alone at index 0 and at index 1 among three, must get the same shown name.
TEST(DeviceNames, APortNameIsShownTheSameWhateverElseIsListed) {
  // A port is found again by its name after other programs added or removed ports.
  const std::vector<std::string> alone = ShortDeviceNames({"Midi Through:Midi Through Port-2 14:2"});
  const std::vector<std::string> among = ShortDeviceNames(
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-2 14:2",
       "Launchkey Mini MK3:Launchkey Mini MK3 MIDI 1 (playback)"});
  EXPECT_EQ(alone[0], among[1]);
}

// Device id -1 maps to entry 0 and other ids move up by one. Ids whose entry would overflow int,
// or that lie below -1, have no entry and give -1.
TEST(DeviceListEntry, TheMapperIsEntryZeroAndIdsWithoutAnEntryHaveNone) {
  struct Row {
    int deviceId, entry;
  };
  // Traced: 5 gives 6, INT_MAX - 1 gives INT_MAX, and INT_MAX, -2 and INT_MIN give -1.
  for (const Row row : {Row{-1, 0}, Row{0, 1}, Row{5, 6}, Row{INT_MAX - 1, INT_MAX},
                        Row{INT_MAX, -1}, Row{-2, -1}, Row{INT_MIN, -1}})
    EXPECT_EQ(DeviceListEntry(row.deviceId), row.entry) << row.deviceId;
}

}  // namespace

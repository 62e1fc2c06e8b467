#include "formats/SmfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "formats/MelodyLine.h"

namespace formats {
namespace {

void PutU16(std::string& out, unsigned v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

void PutU32(std::string& out, std::uint32_t v) {
  PutU16(out, v >> 16);
  PutU16(out, v & 0xFFFF);
}

// A MIDI variable-length quantity: 7 bits per byte, most significant first.
void PutVarLen(std::string& out, std::uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n > 0) out += bytes[--n];
}

// Data bytes a channel message of this status carries; 0 for anything that is not one.
int DataBytes(std::uint8_t status) {
  if (status < 0x80 || status >= 0xF0) return 0;
  const std::uint8_t kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

bool IsProgramTempo(int tempo) {
  const std::span<const int> tempos = ProgramTempos();
  return std::find(tempos.begin(), tempos.end(), tempo) != tempos.end();
}

}  // namespace

unsigned PlaybackPeriodMs(int ticksPerSixteenth, int tempo) {
  if (ticksPerSixteenth <= 0 || tempo <= 0) return 0;
  return (15000u / static_cast<unsigned>(ticksPerSixteenth)) / static_cast<unsigned>(tempo);
}

bool MicrosecondsPerQuarter(int ticksPerSixteenth, int tempo, std::uint32_t& value) {
  const unsigned period = PlaybackPeriodMs(ticksPerSixteenth, tempo);
  if (period == 0) return false;
  const std::uint64_t us =
      std::uint64_t(period) * 1000u * 4u * static_cast<unsigned>(ticksPerSixteenth);
  if (us > 0xFFFFFF) return false;
  value = static_cast<std::uint32_t>(us);
  return true;
}

int SlowestMidiTempo(int ticksPerSixteenth) {
  std::uint32_t unused = 0;
  for (int tempo = 1; tempo < 1000; ++tempo) {
    if (MicrosecondsPerQuarter(ticksPerSixteenth, tempo, unused)) return tempo;
  }
  return 0;
}

double PlayedBeatsPerMinute(int ticksPerSixteenth, int tempo) {
  const unsigned period = PlaybackPeriodMs(ticksPerSixteenth, tempo);
  return period == 0 ? 0 : 60000.0 / (4.0 * ticksPerSixteenth * period);
}

int TempoOfQuarter(int ticksPerSixteenth, std::uint32_t microsecondsPerQuarter) {
  if (microsecondsPerQuarter == 0) return 999;
  const double bpm = 60.0e6 / microsecondsPerQuarter;
  int exact = 0;
  for (int tempo = 1; tempo <= 999; ++tempo) {
    std::uint32_t us = 0;
    if (!MicrosecondsPerQuarter(ticksPerSixteenth, tempo, us) || us != microsecondsPerQuarter)
      continue;
    const bool onMenu = IsProgramTempo(tempo);
    if (exact == 0 || (onMenu && !IsProgramTempo(exact)) ||
        (onMenu == IsProgramTempo(exact) && std::abs(tempo - bpm) < std::abs(exact - bpm)))
      exact = tempo;
  }
  if (exact != 0) return exact;
  return static_cast<int>(std::clamp<long>(std::lround(bpm), 1, 999));
}

std::string WriteStandardMidiFile(const NoteEvent* events, int eventCount,
                                  int ticksPerSixteenth, int tempo, int instrument,
                                  SmfReport& report, std::string_view trackName) {
  report = SmfReport{};
  std::uint32_t usPerQuarter = 500000;
  MicrosecondsPerQuarter(ticksPerSixteenth, tempo, usPerQuarter);

  std::string track;
  if (!trackName.empty()) {
    PutVarLen(track, 0);
    track += "\xFF\x03";
    PutVarLen(track, static_cast<std::uint32_t>(trackName.size()));
    track += trackName;
  }
  PutVarLen(track, 0);  // tempo
  track += "\xFF\x51\x03";
  track += static_cast<char>((usPerQuarter >> 16) & 0xFF);
  track += static_cast<char>((usPerQuarter >> 8) & 0xFF);
  track += static_cast<char>(usPerQuarter & 0xFF);
  PutVarLen(track, 0);  // instrument on channel 1
  track += '\xC0';
  track += static_cast<char>(instrument & 0x7F);

  const int count = events ? eventCount : 0;
  // Playback sends an event when the clock equals its tick and waits for it until
  // then: after a tick that wrapped below the one before, nothing more is played.
  int reached = count;
  for (int i = 1; i < count; ++i) {
    if (events[i].tick <= events[i - 1].tick) {
      reached = i;
      break;
    }
  }
  report.notReached = count - reached;

  // The file can only carry channel messages with 7-bit data; anything else would
  // corrupt the track, so it is left out and only its time passes.
  const auto isMidi = [&](int i) {
    const NoteEvent& e = events[i];
    const int data = DataBytes(e.status);
    return data != 0 && e.note <= 127 && (data == 1 || e.velocity <= 127);
  };
  const auto isOn = [&](int i) {
    return isMidi(i) && (events[i].status & 0xF0) == 0x90 && events[i].velocity > 0;
  };
  const auto isOff = [&](int i) {
    const std::uint8_t kind = events[i].status & 0xF0;
    return isMidi(i) && (kind == 0x80 || (kind == 0x90 && events[i].velocity == 0));
  };

  // Each note-on's own note-off: the first later one of its channel and note.
  std::vector<int> ownOff(std::size_t(reached), -1);
  std::vector<bool> moved(std::size_t(reached), false);
  std::map<std::pair<int, int>, std::deque<int>> sounding;
  for (int i = 0; i < reached; ++i) {
    const std::pair<int, int> key{events[i].status & 0x0F, events[i].note};
    if (isOn(i)) {
      sounding[key].push_back(i);
    } else if (isOff(i)) {
      auto& open = sounding[key];
      if (open.empty()) continue;
      ownOff[std::size_t(open.front())] = i;
      moved[std::size_t(i)] = true;
      open.pop_front();
    }
  }

  struct Message {
    std::uint32_t tick;
    int order;  // at one tick, notes end before anything else happens
    int sequence;
    std::uint8_t bytes[3];
    int size;
  };
  std::vector<Message> messages;
  const auto put = [&](std::uint32_t tick, int order, const NoteEvent& e) {
    const int data = DataBytes(e.status);
    messages.push_back({tick, order, int(messages.size()), {e.status, e.note, e.velocity}, 1 + data});
  };
  std::uint32_t end = reached > 0 ? std::uint32_t(events[reached - 1].tick) + 2 : 0;
  int nextOn = -1;
  for (int i = reached - 1; i >= 0; --i) {  // from the back, to know the next note
    if (!isMidi(i)) {
      ++report.notMidi;
      continue;
    }
    const NoteEvent& e = events[i];
    if (isOn(i)) {
      const int own = ownOff[std::size_t(i)];
      std::uint32_t off = 0;
      if (nextOn >= 0) {
        off = events[nextOn].tick;
      } else {
        off = std::max<std::uint32_t>(own >= 0 ? events[own].tick : 0, std::uint32_t(e.tick) + 4);
      }
      const NoteEvent offEvent = own >= 0 ? events[own] : NoteEvent{e.status, e.note, 0, e.tick};
      put(off, 0, offEvent);
      end = std::max(end, off);
      nextOn = i;
    }
    if (moved[std::size_t(i)]) {
      ++report.written;
      continue;
    }
    put(e.tick, 1, e);
    ++report.written;
  }
  std::sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.order != b.order) return a.order < b.order;
    return a.sequence > b.sequence;  // put from the back: a later one came first
  });

  std::uint32_t written = 0;  // tick of the last message written
  for (const Message& m : messages) {
    PutVarLen(track, m.tick - written);
    written = m.tick;
    track.append(reinterpret_cast<const char*>(m.bytes), std::size_t(m.size));
  }
  PutVarLen(track, end - written);
  track += "\xFF\x2F";
  track += '\0';

  std::string file = "MThd";
  PutU32(file, 6);
  PutU16(file, 0);  // format 0
  PutU16(file, 1);  // one track
  PutU16(file, static_cast<unsigned>(4 * ticksPerSixteenth));
  file += "MTrk";
  PutU32(file, static_cast<std::uint32_t>(track.size()));
  file += track;
  return file;
}

}  // namespace formats

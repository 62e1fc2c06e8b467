#include "formats/SmfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "formats/MelodyLine.h"
#include "midi/Midi.h"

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
  if (status < midi::kStatusBit || status >= midi::kSystemExclusive) return 0;
  const std::uint8_t kind = midi::Kind(status);
  return (kind == midi::kProgramChange || kind == midi::kChannelPressure) ? 1 : 2;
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
  // Events may share a tick (a note-off and the next note-on); playback sends them on
  // that tick in buffer order, and so does the file.
  int reached = count;
  for (int i = 1; i < count; ++i) {
    if (events[i].tick < events[i - 1].tick) {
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
    return data != 0 && e.note <= midi::kLastNote &&
           (data == 1 || e.velocity <= midi::kMaxVelocity);
  };
  const auto isOn = [&](int i) {
    return isMidi(i) && midi::Kind(events[i].status) == midi::kNoteOn && events[i].velocity > 0;
  };
  const auto isOff = [&](int i) {
    const std::uint8_t kind = midi::Kind(events[i].status);
    return isMidi(i) &&
           (kind == midi::kNoteOff || (kind == midi::kNoteOn && events[i].velocity == 0));
  };

  // Each note-on's own note-off: the first later one of its channel and note.
  std::vector<int> ownOff(std::size_t(reached), -1);
  std::vector<bool> paired(std::size_t(reached), false);
  {
    std::map<std::pair<int, int>, std::deque<int>> open;
    for (int i = 0; i < reached; ++i) {
      const std::pair<int, int> key{midi::Channel(events[i].status), events[i].note};
      if (isOn(i)) {
        open[key].push_back(i);
      } else if (isOff(i)) {
        auto& waiting = open[key];
        if (waiting.empty()) continue;
        ownOff[std::size_t(waiting.front())] = i;
        paired[std::size_t(i)] = true;
        waiting.pop_front();
      }
    }
  }

  // A recording, and a melody read from phone notation, are one line on one channel
  // whose note-offs all come within the first sixteenth: they only end the press of a
  // key, and each note lasts until the next one starts. A note-off further on tells the
  // note's length (RTTTL and MIDI read in), and notes on several channels are not one
  // line: then every note lasts to its own note-off, and a note the events leave
  // sounding ends where playback starts over.
  bool heldByNextNote = true;
  int lineChannel = -1;
  for (int i = 0; i < reached && heldByNextNote; ++i) {
    if (!isOn(i)) continue;
    const int channel = midi::Channel(events[i].status);
    if (lineChannel >= 0 && channel != lineChannel) heldByNextNote = false;
    lineChannel = channel;
    const int own = ownOff[std::size_t(i)];
    if (own >= 0 && events[own].tick - events[i].tick > std::max(ticksPerSixteenth, 1))
      heldByNextNote = false;
  }

  struct Message {
    std::uint32_t tick;
    int order;     // at one tick, a note-off moved there comes before the events there
    int sequence;  // else buffer order
    std::uint8_t bytes[3];
    int size;
  };
  std::vector<Message> messages;
  const auto put = [&](std::uint32_t tick, int order, int sequence, const NoteEvent& e) {
    const int data = DataBytes(e.status);
    messages.push_back({tick, order, sequence, {e.status, e.note, e.velocity}, 1 + data});
  };
  // One pass of playback ends where it would start over: two ticks after its last event.
  const std::uint32_t restart = reached > 0 ? std::uint32_t(events[reached - 1].tick) + 2 : 0;
  std::uint32_t end = restart;
  // Tick of the next later onset from the back, overall and per channel; -1 for none.
  std::int64_t nextOnset = -1;
  std::int64_t nextOnsetOf[16];
  std::fill(std::begin(nextOnsetOf), std::end(nextOnsetOf), -1);
  std::int64_t onsetHere = -1;   // the onset at the tick being walked, not yet "next"
  std::int64_t onsetHereOf[16];
  std::fill(std::begin(onsetHereOf), std::end(onsetHereOf), -1);
  for (int i = reached - 1; i >= 0; --i) {  // from the back, to know the next note
    const NoteEvent& e = events[i];
    if (onsetHere >= 0 && onsetHere != e.tick) {  // a tick left behind: its onsets are next
      nextOnset = onsetHere;
      onsetHere = -1;
    }
    for (int c = 0; c < 16; ++c) {
      if (onsetHereOf[c] >= 0 && onsetHereOf[c] != e.tick) {
        nextOnsetOf[c] = onsetHereOf[c];
        onsetHereOf[c] = -1;
      }
    }
    if (!isMidi(i)) {
      ++report.notMidi;
      continue;
    }
    ++report.written;
    if (paired[std::size_t(i)]) continue;  // written with its note-on
    put(e.tick, 1, i, e);
    if (!isOn(i)) continue;

    const int channel = midi::Channel(e.status);
    const int own = ownOff[std::size_t(i)];
    const NoteEvent offEvent = own >= 0 ? events[own] : NoteEvent{e.status, e.note, 0, e.tick};
    std::int64_t off = 0;
    if (heldByNextNote) {
      off = nextOnset >= 0 ? nextOnset
                           : std::max<std::int64_t>(own >= 0 ? events[own].tick : 0, e.tick + 4);
    } else if (own < 0) {
      off = restart;
    } else {
      // A note-off one tick before the channel's next note joins the two notes: that is
      // how a melody read in ends a note that lasts until the next.
      off = events[own].tick;
      if (nextOnsetOf[channel] == off + 1) off = nextOnsetOf[channel];
    }
    if (own >= 0 && off == events[own].tick) {
      put(std::uint32_t(off), 1, own, offEvent);
    } else {
      put(std::uint32_t(off), 0, own >= 0 ? own : i, offEvent);
    }
    end = std::max(end, std::uint32_t(off));
    onsetHere = e.tick;
    onsetHereOf[channel] = e.tick;
  }
  std::sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.order != b.order) return a.order < b.order;
    return a.sequence < b.sequence;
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

#include "formats/SmfWriter.h"

#include <cmath>
#include <cstdlib>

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
  if (microsecondsPerQuarter == 0 || ticksPerSixteenth <= 0) return 120;
  const double bpm = 60.0e6 / microsecondsPerQuarter;
  int best = 0;
  std::int64_t bestGap = 0;
  for (int tempo = 1; tempo <= 999; ++tempo) {
    const unsigned period = PlaybackPeriodMs(ticksPerSixteenth, tempo);
    if (period == 0) break;  // every faster tempo has no period either
    const std::int64_t us = std::int64_t(period) * 4000 * ticksPerSixteenth;
    const std::int64_t gap = us > microsecondsPerQuarter ? us - microsecondsPerQuarter
                                                         : microsecondsPerQuarter - us;
    if (best == 0 || gap < bestGap ||
        (gap == bestGap && std::abs(tempo - bpm) < std::abs(best - bpm))) {
      best = tempo;
      bestGap = gap;
    }
  }
  return best == 0 ? 999 : best;
}

std::string WriteStandardMidiFile(const NoteEvent* events, int eventCount,
                                  int ticksPerSixteenth, int tempo, int instrument,
                                  SmfReport& report) {
  report = SmfReport{};
  std::uint32_t usPerQuarter = 500000;
  MicrosecondsPerQuarter(ticksPerSixteenth, tempo, usPerQuarter);

  std::string track;
  PutVarLen(track, 0);  // tempo
  track += "\xFF\x51\x03";
  track += static_cast<char>((usPerQuarter >> 16) & 0xFF);
  track += static_cast<char>((usPerQuarter >> 8) & 0xFF);
  track += static_cast<char>(usPerQuarter & 0xFF);
  PutVarLen(track, 0);  // instrument on channel 1
  track += '\xC0';
  track += static_cast<char>(instrument & 0x7F);

  const int count = events ? eventCount : 0;
  std::uint32_t written = 0;   // tick of the last message written
  std::int64_t lastPlayed = -1;
  for (int i = 0; i < count; ++i) {
    const NoteEvent& e = events[i];
    // Playback sends an event when the clock equals its tick and waits for it until
    // then: after a tick that wrapped below the one before, nothing more is played.
    if (lastPlayed >= 0 && e.tick <= lastPlayed) {
      report.notReached = count - i;
      break;
    }
    lastPlayed = e.tick;
    // The file can only carry channel messages with 7-bit data; anything else would
    // corrupt the track, so it is left out and only its time passes.
    const int data = DataBytes(e.status);
    if (data == 0 || e.note > 127 || (data == 2 && e.velocity > 127)) {
      ++report.notMidi;
      continue;
    }
    PutVarLen(track, e.tick - written);
    written = e.tick;
    track += static_cast<char>(e.status);
    track += static_cast<char>(e.note);
    if (data == 2) track += static_cast<char>(e.velocity);
    ++report.written;
  }
  // One pass of playback ends where it would start over: two ticks after its last event.
  const std::uint32_t end = lastPlayed >= 0 ? static_cast<std::uint32_t>(lastPlayed) + 2 : 0;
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

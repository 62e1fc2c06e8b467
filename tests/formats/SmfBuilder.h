#pragma once
// Writes small Standard MIDI Files for tests and benchmarks: tracks of timed events,
// with running status where asked, in a metrical or an SMPTE division.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace smfbuild {

class Track {
 public:
  /// Each event is its delta time and its bytes; with runningStatus, a channel status
  /// byte equal to the one before is left out.
  explicit Track(bool runningStatus = false) : running_(runningStatus) {}

  Track& Event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
    VarLen(delta);
    auto it = bytes.begin();
    const std::uint8_t status = *it;
    if (status >= 0x80 && status < 0xF0) {
      if (!(running_ && status == last_)) body_ += static_cast<char>(status);
      last_ = status;
    } else {
      body_ += static_cast<char>(status);
      last_ = 0;
    }
    for (++it; it != bytes.end(); ++it) body_ += static_cast<char>(*it);
    return *this;
  }
  Track& On(std::uint32_t delta, int channel, int note, int velocity = 100) {
    return Event(delta, {std::uint8_t(0x90 | (channel - 1)), std::uint8_t(note), std::uint8_t(velocity)});
  }
  /// A note-on with velocity 0 when zeroVelocity, else a note-off.
  Track& Off(std::uint32_t delta, int channel, int note, bool zeroVelocity = true) {
    if (zeroVelocity) return On(delta, channel, note, 0);
    return Event(delta, {std::uint8_t(0x80 | (channel - 1)), std::uint8_t(note), 64});
  }
  Track& Note(std::uint32_t delta, int channel, int note, std::uint32_t length) {
    return On(delta, channel, note).Off(length, channel, note);
  }
  Track& Program(std::uint32_t delta, int channel, int program) {
    return Event(delta, {std::uint8_t(0xC0 | (channel - 1)), std::uint8_t(program)});
  }
  Track& Tempo(std::uint32_t delta, std::uint32_t usPerQuarter) {
    return Event(delta, {0xFF, 0x51, 0x03, std::uint8_t(usPerQuarter >> 16),
                         std::uint8_t(usPerQuarter >> 8), std::uint8_t(usPerQuarter)});
  }
  Track& SysEx(std::uint32_t delta) { return Event(delta, {0xF0, 0x03, 0x7E, 0x09, 0xF7}); }
  Track& Name(std::uint32_t delta) { return Event(delta, {0xFF, 0x03, 0x02, 'A', 'B'}); }
  /// A track name.
  Track& Name(std::uint32_t delta, const std::string& name) { return Text(delta, 0x03, name); }
  /// An instrument name.
  Track& Instrument(std::uint32_t delta, const std::string& name) {
    return Text(delta, 0x04, name);
  }
  /// A text meta event of any length.
  Track& Text(std::uint32_t delta, std::uint8_t type, const std::string& text) {
    VarLen(delta);
    body_ += '\xFF';
    body_ += static_cast<char>(type);
    VarLen(static_cast<std::uint32_t>(text.size()));
    body_ += text;
    last_ = 0;
    return *this;
  }

  std::string Chunk() const {
    std::string end = body_;
    end += std::string("\x00\xFF\x2F\x00", 4);
    return "MTrk" + U32(end.size()) + end;
  }

  static std::string U32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  }

 private:
  void VarLen(std::uint32_t v) {
    char bytes[5];
    int n = 0;
    bytes[n++] = static_cast<char>(v & 0x7F);
    while (v >>= 7) bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
    while (n > 0) body_ += bytes[--n];
  }

  bool running_;
  std::uint8_t last_ = 0;
  std::string body_;
};

/// The whole file; division is ticks per quarter, or the raw SMPTE word (bit 15 set).
inline std::string File(int format, std::uint16_t division, const std::vector<Track>& tracks) {
  std::string f = "MThd" + Track::U32(6);
  f += {char(0), char(format), char(tracks.size() >> 8), char(tracks.size()),
        char(division >> 8), char(division)};
  for (const Track& t : tracks) f += t.Chunk();
  return f;
}

/// A format 1 song as sequencers write it: a tempo track, then a melody track with its
/// name (raw bytes, in whatever encoding the file uses) playing C4 D4 E4 in quarters.
inline std::string NamedMelody(std::uint32_t usPerQuarter, const std::string& trackName) {
  Track tempo;
  tempo.Tempo(0, usPerQuarter);
  Track melody;
  melody.Name(0, trackName).Note(0, 1, 60, 96).Note(0, 1, 62, 96).Note(0, 1, 64, 96);
  return File(1, 96, {tempo, melody});
}

}  // namespace smfbuild

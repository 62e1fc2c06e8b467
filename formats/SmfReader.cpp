/*
 * Reads a Standard MIDI File held in memory into an SmfSong. ReadSmf checks the MThd header and
 * records the format and the division, either ticks per quarter or an SMPTE frame rate with ticks
 * per frame. It then walks the chunks, handing each MTrk chunk to ReadTrack and skipping any other
 * chunk. ReadTrack reads delta times and events through the Bytes cursor, which returns false
 * rather than reading past the end, and appends notes, tempos, program changes and names to the
 * shared song. Before each ReadTrack call, ReadSmf adds one name slot per track, which ReadTrack
 * then indexes by track number minus one.
 */
#include "formats/SmfReader.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "midi/Midi.h"

namespace formats {
namespace {

// A cursor over bytes that refuses to read past their end.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}

  bool AtEnd() const { return pos_ >= data_.size(); }
  // Cannot underflow: pos_ only advances after U8 checks AtEnd or Take checks n against Left.
  std::size_t Left() const { return data_.size() - pos_; }

  bool U8(std::uint8_t& v) {
    if (AtEnd()) return false;
    v = static_cast<std::uint8_t>(data_[pos_++]);
    return true;
  }
  bool U16(std::uint32_t& v) {
    std::uint8_t a = 0, b = 0;
    if (!U8(a) || !U8(b)) return false;
    // Big-endian: the bytes 0x01 0xE0 give 480.
    v = (std::uint32_t(a) << 8) | b;
    return true;
  }
  bool U32(std::uint32_t& v) {
    std::uint32_t hi = 0, lo = 0;
    if (!U16(hi) || !U16(lo)) return false;
    v = (hi << 16) | lo;
    return true;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  bool VarLen(std::uint32_t& v) {
    v = 0;
    // Four bytes of seven bits hold at most 28 bits, so v cannot overflow; for example 0x81 0x00
    // gives (1 << 7) | 0 = 128.
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b = 0;
      if (!U8(b)) return false;
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    // A fourth byte that still has its continuation bit set makes the quantity too long.
    return false;
  }
  bool Take(std::size_t n, std::string_view& out) {
    // A length read from the file is compared with the bytes left before substr, so it never
    // reaches beyond the data.
    if (n > Left()) return false;
    out = data_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// The notes of one track chunk and its tempo events.
bool ReadTrack(std::string_view chunk, int track, SmfSong& song, std::string& error) {
  Bytes in(chunk);
  const std::string where = "track " + std::to_string(track);
  std::int64_t tick = 0;
  std::uint8_t running = 0;  // status of the last channel message; 0 for none
  // Notes sounding, per channel and note: a note-off ends the earliest one.
  std::map<std::pair<int, int>, std::deque<std::size_t>> sounding;
  const auto endNote = [&](int channel, int note) {
    auto it = sounding.find({channel, note});
    // The deque keeps starts in order, so repeated note-ons of one key are ended first in, first
    // out.
    if (it == sounding.end() || it->second.empty()) return;  // an off for no note
    song.notes[it->second.front()].end = tick;
    it->second.pop_front();
  };

  while (!in.AtEnd()) {
    std::uint32_t delta = 0;
    if (!in.VarLen(delta)) {
      error = where + ": an event time runs past the end of the track or is too long";
      return false;
    }
    // The tick accumulates in 64 bits across every delta of the track.
    tick += delta;
    std::uint8_t status = 0;
    if (!in.U8(status)) {
      error = where + ": the track ends inside an event";
      return false;
    }
    std::uint8_t first = 0;
    if (status < midi::kStatusBit) {  // running status: this byte is the first data byte
      if (running == 0) {
        error = where + ": a data byte where a status byte was expected";
        return false;
      }
      first = status;
      status = running;
    } else if (status < midi::kSystemExclusive) {
      // Only channel messages set running status; system exclusive and meta events clear it below.
      running = status;
      if (!in.U8(first)) {
        error = where + ": the track ends inside an event";
        return false;
      }
    } else if (status == midi::kSystemExclusive || status == midi::kEndOfExclusive) {  // skipped
      std::uint32_t length = 0;
      std::string_view body;
      if (!in.VarLen(length) || !in.Take(length, body)) {
        error = where + ": a system exclusive message runs past the end of the track";
        return false;
      }
      running = 0;
      continue;
    } else if (status == midi::kMetaEvent) {  // meta event
      std::uint8_t type = 0;
      std::uint32_t length = 0;
      std::string_view body;
      if (!in.U8(type) || !in.VarLen(length) || !in.Take(length, body)) {
        error = where + ": a meta event runs past the end of the track";
        return false;
      }
      running = 0;
      // Bytes after End of Track are ignored; notes still sounding are closed after the loop.
      if (type == midi::kMetaEndOfTrack) break;
      // The slot exists because ReadSmf added it before passing trackCount as the track number.
      if (type == midi::kMetaTrackName && song.trackNames[std::size_t(track - 1)].empty())
        song.trackNames[std::size_t(track - 1)] = std::string(body);
      if (type == 0x04 && song.instrumentNames[std::size_t(track - 1)].empty())
        song.instrumentNames[std::size_t(track - 1)] = std::string(body);
      if (type == midi::kMetaTempo && length == 3) {
        // The three body bytes form a big-endian value; a tempo of 0 is not kept.
        const std::uint32_t us = (std::uint32_t(std::uint8_t(body[0])) << 16) |
                                 (std::uint32_t(std::uint8_t(body[1])) << 8) |
                                 std::uint8_t(body[2]);
        if (us > 0) song.tempos.push_back({tick, us});
      }
      continue;
    } else {
      error = where + ": status byte " + std::to_string(status) + " has no place in a MIDI file";
      return false;
    }

    const std::uint8_t kind = midi::Kind(status);
    const int channel = midi::Channel(status) + 1;
    std::uint8_t second = 0;
    // Program change and channel pressure carry one data byte, so second stays 0 for them.
    if (kind != midi::kProgramChange && kind != midi::kChannelPressure && !in.U8(second)) {
      error = where + ": the track ends inside an event";
      return false;
    }
    // Both data bytes are checked, so a stray status byte in a data position rejects the track.
    if (first > 0x7F || second > 0x7F) {
      error = where + ": a data byte above 127";
      return false;
    }
    // A note-on with velocity 0 falls through to the next branch and ends a note.
    if (kind == midi::kNoteOn && second > 0) {
      if (song.notes.size() >= kMaxSmfNotes) {
        error = "the MIDI file holds more than " + std::to_string(kMaxSmfNotes) + " notes";
        return false;
      }
      // The index is taken before the push, so it is the position of the note added next.
      sounding[{channel, first}].push_back(song.notes.size());
      // End is -1 until a note-off, or the end of the track, sets it.
      song.notes.push_back({track, channel, first, second, tick, -1});
    } else if (kind == midi::kNoteOff || kind == midi::kNoteOn) {
      endNote(channel, first);
    } else if (kind == midi::kProgramChange && song.programs.size() < kMaxSmfNotes) {
      // Only the instrument a voice is played on is read from them, so beyond as many
      // as the notes a file may hold, more are not kept.
      song.programs.push_back({track, channel, tick, first});
    }
  }
  // A note left sounding ends at the track's final tick; for example, a note starting at 100 in a
  // track ending at 960 gets end 960.
  for (auto& [key, open] : sounding) {
    for (std::size_t i : open) song.notes[i].end = tick;
  }
  return true;
}

}  // namespace

std::uint32_t SmfSong::firstTempo() const {
  // 500000 microseconds per quarter is 120 beats per minute.
  return tempos.empty() ? 500000u : tempos.front().microsecondsPerQuarter;
}

bool ReadSmf(std::string_view bytes, SmfSong& song, std::string& error) {
  // Cleared first, so nothing from an earlier read remains; on failure the song holds whatever was
  // read up to that point.
  song = SmfSong{};
  Bytes in(bytes);
  std::string_view id;
  std::uint32_t headerLength = 0, format = 0, tracks = 0, division = 0;
  if (!in.Take(4, id) || id != "MThd" || !in.U32(headerLength) || headerLength < 6 ||
      !in.U16(format) || !in.U16(tracks) || !in.U16(division)) {
    error = "not a Standard MIDI File (it does not start with a MIDI header)";
    return false;
  }
  std::string_view extra;
  // Header bytes beyond the six that are read are skipped.
  if (!in.Take(headerLength - 6, extra)) {
    error = "the MIDI header runs past the end of the file";
    return false;
  }
  if (format == 2) {
    error = "MIDI file format 2 (independent patterns) cannot be read; only formats 0 and 1";
    return false;
  }
  if (format > 2) {
    error = "unknown MIDI file format " + std::to_string(format) + "; only formats 0 and 1";
    return false;
  }
  song.format = static_cast<int>(format);
  if (division & 0x8000) {
    // SMPTE: the high byte is minus the frame rate, the low byte ticks per frame.
    const int rate = 256 - static_cast<int>(division >> 8);
    if (rate != 24 && rate != 25 && rate != 29 && rate != 30) {
      error = "the MIDI file's SMPTE frame rate " + std::to_string(rate) + " is not one of 24, 25, 29 or 30";
      return false;
    }
    song.framesPerSecond = rate == 29 ? 29.97 : rate;
    song.ticksPerFrame = static_cast<int>(division & 0xFF);
  } else {
    song.ticksPerQuarter = static_cast<int>(division);
  }
  // smpte() means ticksPerQuarter == 0, so a metrical division of 0 counts as SMPTE with
  // ticksPerFrame 0 and is caught here as well.
  if ((song.smpte() && song.ticksPerFrame == 0) || (!song.smpte() && song.ticksPerQuarter == 0)) {
    error = "the MIDI file's division is 0";
    return false;
  }

  // Chunks other than tracks are skipped, as the file format asks of readers.
  while (!in.AtEnd()) {
    std::uint32_t length = 0;
    std::string_view chunk;
    if (!in.Take(4, id) || !in.U32(length) || !in.Take(length, chunk)) {
      error = "a chunk of the MIDI file runs past the end of the file";
      return false;
    }
    // The chunk's length has already been consumed, so skipping it lands on the next chunk header.
    if (id != "MTrk") continue;
    ++song.trackCount;
    song.trackNames.emplace_back();
    song.instrumentNames.emplace_back();
    if (!ReadTrack(chunk, song.trackCount, song, error)) return false;
  }
  if (song.trackCount == 0) {
    error = "the MIDI file holds no track";
    return false;
  }
  // Tempos from every track merge by tick; the stable sort keeps file order among ties, so
  // firstTempo sees the earliest one.
  std::stable_sort(song.tempos.begin(), song.tempos.end(),
                   [](const SmfTempo& a, const SmfTempo& b) { return a.tick < b.tick; });
  return true;
}

}  // namespace formats

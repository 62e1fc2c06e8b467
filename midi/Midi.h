#pragma once
// The MIDI bytes Kanora sends, stores and reads, by name. A channel message's status
// byte is its kind in the high four bits and its channel (0-15) in the low four; the
// data bytes after it are 0-127.
#include <cstdint>

namespace midi {

// Channel messages.
inline constexpr std::uint8_t kNoteOff = 0x80;
inline constexpr std::uint8_t kNoteOn = 0x90;  // velocity 0 ends the note, as a note-off
inline constexpr std::uint8_t kKeyPressure = 0xA0;
inline constexpr std::uint8_t kControlChange = 0xB0;
inline constexpr std::uint8_t kProgramChange = 0xC0;
inline constexpr std::uint8_t kChannelPressure = 0xD0;
inline constexpr std::uint8_t kPitchBend = 0xE0;

// System messages: from kSystemExclusive on, no channel. System common messages end a
// running status; real-time ones (from kTimingClock on) are one byte and leave it.
inline constexpr std::uint8_t kSystemExclusive = 0xF0;
inline constexpr std::uint8_t kTimeCodeQuarterFrame = 0xF1;
inline constexpr std::uint8_t kSongPosition = 0xF2;
inline constexpr std::uint8_t kSongSelect = 0xF3;
inline constexpr std::uint8_t kTuneRequest = 0xF6;
inline constexpr std::uint8_t kEndOfExclusive = 0xF7;
inline constexpr std::uint8_t kTimingClock = 0xF8;
inline constexpr std::uint8_t kStart = 0xFA;
inline constexpr std::uint8_t kContinue = 0xFB;
inline constexpr std::uint8_t kStop = 0xFC;
inline constexpr std::uint8_t kActiveSensing = 0xFE;
inline constexpr std::uint8_t kSystemReset = 0xFF;
/// In a Standard MIDI File the reset's byte starts a meta event instead.
inline constexpr std::uint8_t kMetaEvent = 0xFF;
// The meta events Kanora reads and writes, by their type byte.
inline constexpr std::uint8_t kMetaTrackName = 0x03;
inline constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr std::uint8_t kMetaTempo = 0x51;

inline constexpr std::uint8_t kStatusBit = 0x80;    // set in a status byte, clear in data
inline constexpr std::uint8_t kKindMask = 0xF0;
inline constexpr std::uint8_t kChannelMask = 0x0F;
inline constexpr std::uint8_t kDataMask = 0x7F;

inline constexpr int kChannelCount = 16;
/// The drum channel, channel 10 as players and files number channels from 1.
inline constexpr int kDrumChannel = 9;
inline constexpr int kDrumChannelNumber = kDrumChannel + 1;
/// A note-on on the drum channel, and the drum the metronome clicks with.
inline constexpr std::uint8_t kDrumNoteOn = kNoteOn | kDrumChannel;
inline constexpr std::uint8_t kClosedHiHat = 42;

// Controllers.
inline constexpr std::uint8_t kSustainPedal = 64;
inline constexpr std::uint8_t kAllSoundOff = 120;
inline constexpr std::uint8_t kAllNotesOff = 123;

/// Note numbers (and velocities, programs) run 0-127.
inline constexpr int kNoteCount = 128;
inline constexpr int kLastNote = kNoteCount - 1;
inline constexpr int kMaxVelocity = 127;

/// The kind of a status byte: kNoteOn for a note-on on any channel.
constexpr std::uint8_t Kind(std::uint8_t status) { return status & kKindMask; }
/// The channel (0-15) of a channel message's status byte.
constexpr int Channel(std::uint8_t status) { return status & kChannelMask; }
/// The status byte of a message of `kind` on `channel` (0-15).
constexpr std::uint8_t Status(std::uint8_t kind, int channel) {
  return static_cast<std::uint8_t>(kind | (channel & kChannelMask));
}

}  // namespace midi

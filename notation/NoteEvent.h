#pragma once
#include <cstdint>

/// @brief One event of the performance buffer: what playback sends at its tick.
struct NoteEvent {
  std::uint8_t status = 0;    // MIDI status byte; midi::kNoteOn in every event Kanora creates
  std::uint8_t note = 0;      // note number
  std::uint8_t velocity = 0;  // 0 ends the note
  std::uint16_t tick = 0;     // transport tick at which playback sends it
};

/// The last tick an event can stand at: ticks are stored in 16 bits.
inline constexpr std::uint16_t kLastTick = 0xFFFF;

/// Room of the event buffer: 1000 captured notes, each a note-on and its note-off.
inline constexpr int kEventCapacity = 2000;

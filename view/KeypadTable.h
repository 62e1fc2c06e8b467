#pragma once
// The keypad table: the note and label of each pad. No Qt.
#include <array>
#include <cstdint>

/// @brief One keypad entry: the note a pad sounds and its label (CP932, NUL-ended).
struct PadKey {
  std::uint8_t note = 0;
  char label[10] = {};
};

/// Entries 0..8 are the note pads, entry 9 the sharp pad.
using KeypadTable = std::array<PadKey, 10>;

/// Rebuilds all ten entries. displayMode 1: solfege labels, 0: phone digits;
/// keyStart 0..6 is the scale degree on pad 0; octave 0..2 (-1, 0, +1).
void BuildKeypadTable(KeypadTable& keys, int displayMode, int keyStart, int octave);

#pragma once
// The keypad table: the note and label of each pad, and which keys of the PC keyboard
// play which pad. No Qt.
#include <array>
#include <cstdint>

/// @brief One keypad entry: the note a pad sounds and its label (CP932, NUL-ended).
struct PadKey {
  std::uint8_t note = 0;
  char label[10] = {};
};

/// Entries 0..8 are the note pads, entry 9 the sharp pad.
using KeypadTable = std::array<PadKey, 10>;

/// Label modes of the pads (the キー表示 setting).
enum KeyDisplayMode : int {
  kPhoneDigitLabels = 0,  // ＴＥＬ表示: １..７
  kSolfegeLabels = 1,     // ドレミ表示
  kPcKeyLabels = 2,       // ＰＣキー表示: the main-block key that plays the pad
};

/// Rebuilds all ten entries. displayMode: a KeyDisplayMode, any other value gives
/// solfege labels; keyStart 0..6 is the scale degree on pad 0; octave 0..2 (-1, 0, +1).
void BuildKeypadTable(KeypadTable& keys, int displayMode, int keyStart, int octave);

/// The label of scale degree 0.. in a label mode other than the PC keys' (CP932).
const char* DegreeLabel(int displayMode, int degree);

/// The Clear pad's label in a label mode (CP932); it has no entry in the table.
const char* ClearPadLabel(int displayMode);

/// @brief The PC keys that play a pad. The main keys 7 8 9 / U I O / J K L / M stand
/// where the numeric keypad has 7 8 9 / 4 5 6 / 1 2 3 / 0; the sharp pad also answers
/// to the main block's period.
struct PadKeys {
  unsigned mainKey;        // virtual key of the main block
  unsigned keypadKey;      // virtual key of the numeric keypad
  const char* mainName;    // the main key as its cap reads (ASCII)
  const char* keypadName;  // the keypad key as its cap reads (ASCII)
};

/// The keys of pad 0..10 (0..8 the note pads, 9 the sharp pad, 10 Clear).
const PadKeys& KeysOfPad(int pad);

/// The pad a virtual key plays: 0..8, 9 sharp, 10 Clear; -1 for any other key.
int PadOfKey(unsigned vk);

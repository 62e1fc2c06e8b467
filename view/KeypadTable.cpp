#include "view/KeypadTable.h"

#include <cstring>

#include "view/KeyPositions.h"
#include "view/PanelLayout.h"

namespace {
// Scale degree names in CP932: ド レ ミ ファ ソ ラ シ, and the full-width digits １..７.
const char* const kSolfege[7] = {"\x83\x68", "\x83\x8C", "\x83\x7E", "\x83\x74\x83\x40",
                                 "\x83\x5C", "\x83\x89", "\x83\x56"};
const char* const kDigits[7] = {"\x82\x50", "\x82\x51", "\x82\x52", "\x82\x53",
                                "\x82\x54", "\x82\x55", "\x82\x56"};
const char* const kSharpLabel = "\x81\x94";  // ＃
// "Space" runs into the sharp pad's bevel; its key cap's usual short form fits.
const char* const kSharpPcLabel = "Spc";
const int kMajorSteps[7] = {0, 2, 4, 5, 7, 9, 11};

// By pad number. The main names are the labels of the PC-key mode, but for the sharp pad.
constexpr PadKeys kPadKeys[layout::kPadCount] = {
    {'7', 0x67, "7", "7"}, {'8', 0x68, "8", "8"}, {'9', 0x69, "9", "9"},
    {'U', 0x64, "U", "4"}, {'I', 0x65, "I", "5"}, {'O', 0x66, "O", "6"},
    {'J', 0x61, "J", "1"}, {'K', 0x62, "K", "2"}, {'L', 0x63, "L", "3"},
    {vk::kSpace, vk::kDecimal, "Space", "."},
    {'M', vk::kNumpad0, "M", "0"},
};

int ScaleNote(int degree) { return 60 + 12 * (degree / 7) + kMajorSteps[degree % 7]; }


void SetLabel(PadKey& key, const char* text) {
  std::memset(key.label, 0, sizeof key.label);
  std::strncpy(key.label, text, sizeof key.label - 1);
}
}  // namespace

void BuildKeypadTable(KeypadTable& keys, int displayMode, int keyStart, int octave) {
  for (int p = 0; p < layout::kNotePadCount; ++p) {
    const int d = keyStart + p;
    SetLabel(keys[p],
             displayMode == kPcKeyLabels ? kPadKeys[p].mainName : DegreeLabel(displayMode, d));
    keys[p].note = static_cast<std::uint8_t>(12 * octave + ScaleNote(d) - 12);
  }
  keys[layout::kSharpPad].note = 0;
  SetLabel(keys[layout::kSharpPad], displayMode == kPcKeyLabels ? kSharpPcLabel : kSharpLabel);
}

const char* DegreeLabel(int displayMode, int degree) {
  return displayMode == kPhoneDigitLabels ? kDigits[degree % 7] : kSolfege[degree % 7];
}

const char* ClearPadLabel(int displayMode) {
  return displayMode == kPcKeyLabels ? kPadKeys[layout::kClearPad].mainName : "Clear";
}

const PadKeys& KeysOfPad(int pad) { return kPadKeys[pad]; }

int PadOfKey(unsigned vk) {
  if (vk == vk::kOemPeriod) return layout::kSharpPad;
  for (int pad = 0; pad < layout::kPadCount; ++pad)
    if (kPadKeys[pad].mainKey == vk || kPadKeys[pad].keypadKey == vk) return pad;
  return -1;
}

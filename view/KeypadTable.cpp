#include "view/KeypadTable.h"

#include <cstring>

namespace {
// Scale degree names in CP932: ド レ ミ ファ ソ ラ シ, and the full-width digits １..７.
const char* const kSolfege[7] = {"\x83\x68", "\x83\x8C", "\x83\x7E", "\x83\x74\x83\x40",
                                 "\x83\x5C", "\x83\x89", "\x83\x56"};
const char* const kDigits[7] = {"\x82\x50", "\x82\x51", "\x82\x52", "\x82\x53",
                                "\x82\x54", "\x82\x55", "\x82\x56"};
const char* const kSharpLabel = "\x81\x94";  // ＃
const int kMajorSteps[7] = {0, 2, 4, 5, 7, 9, 11};

int ScaleNote(int degree) { return 60 + 12 * (degree / 7) + kMajorSteps[degree % 7]; }

void SetLabel(PadKey& key, const char* text) {
  std::memset(key.label, 0, sizeof key.label);
  std::strncpy(key.label, text, sizeof key.label - 1);
}
}  // namespace

void BuildKeypadTable(KeypadTable& keys, int displayMode, int keyStart, int octave) {
  for (int p = 0; p < 9; ++p) {
    const int d = keyStart + p;
    SetLabel(keys[p], displayMode != 0 ? kSolfege[d % 7] : kDigits[d % 7]);
    keys[p].note = static_cast<std::uint8_t>(12 * octave + ScaleNote(d) - 12);
  }
  keys[9].note = 0;
  SetLabel(keys[9], kSharpLabel);
}

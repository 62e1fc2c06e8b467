#include "view/PanelTips.h"

#include "files/Cp932.h"
#include "view/CommandIds.h"
#include "view/CommandTable.h"

namespace {

const char* const kNoteLetters[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};

// The PC keys of a pad: the main block's, then the numeric keypad's. The keypad is meant
// to be played with NumLock on: off, a few of its keys double as shortcuts (Ctrl+0,
// Shift+.), and where keys are not read by their place it does not play at all.
std::string PcKeysLine(int pad) {
  const PadKeys& k = KeysOfPad(pad);
  std::string keys = std::string("PCキー: ") + k.mainName;
  if (pad == layout::kSharpPad) keys += " または .";
  return keys + " / テンキーの " + k.keypadName + "（NumLock オン）";
}

std::string NotePadTip(int pad, const PadKey& key, int keyStart) {
  const int degree = keyStart + pad;
  return "音: " + cp932::ToUtf8(DegreeLabel(kSolfegeLabels, degree)) + " (" +
         NoteName(key.note) + ")\n電話のキー: " +
         cp932::ToUtf8(DegreeLabel(kPhoneDigitLabels, degree)) + "\n" + PcKeysLine(pad);
}

std::string PadTip(int pad, const KeypadTable& keys, int keyStart) {
  if (pad == layout::kSharpPad)
    return "＃: 押している間、弾いた音を半音上げます（ミとシはそのまま）\n電話のキー: ＃\n" +
           PcKeysLine(pad);
  if (pad == layout::kClearPad)
    return "Clear: 鳴っている音をすべて止めます\n" + PcKeysLine(pad);
  return NotePadTip(pad, keys[pad], keyStart);
}

// A button's tip is its name and the key of its command, which clicks it.
struct ButtonTip {
  ViewRect area;
  const char* name;
  unsigned command;
};
constexpr ButtonTip kButtonTips[] = {
    {layout::kRecordButton, "録音", ID_TRANSPORT_RECORD},
    {layout::kStopButton, "停止", ID_TRANSPORT_STOP},
    {layout::kPlayButton, "再生", ID_TRANSPORT_PLAY},
    {layout::kMetronomeButton, "メトロノーム", ID_TRANSPORT_METRONOME},
};

}  // namespace

std::string NoteName(int note) {
  return kNoteLetters[note % 12] + std::to_string(note / 12 - 1);
}

PanelTip PanelTipAt(int x, int y, const KeypadTable& keys, int keyStart) {
  if (const int pad = layout::PadAt(x, y); pad >= 0)
    return {PadTip(pad, keys, keyStart), layout::PadRect(pad)};
  // The same areas as the clicks: the press areas, border lines excluded.
  for (const ButtonTip& b : kButtonTips)
    if (b.area.ContainsOpen(x, y))
      return {std::string(b.name) + " (" + KeyName(b.command) + ")", b.area};
  if (layout::kSongTextArea.ContainsOpen(x, y))
    return {"クリックするとメロディを編集します（録音・再生・メトロノームが止まっているとき）",
            layout::kSongTextArea};
  return {};
}

#pragma once
// What a tooltip says about a spot of the panel: a pad's note and the keys that play
// it, a transport button's name and the key of its command (CommandTable.h), what a
// click on the display does. No Qt.
#include <string>

#include "view/KeypadTable.h"
#include "view/PanelLayout.h"

/// A tooltip: its text (UTF-8, lines split by "\n") and the area it explains, so that
/// it goes when the mouse leaves that area. An empty text: nothing to explain there.
struct PanelTip {
  std::string text;
  ViewRect area{};
};

/// The tip for the point (x, y): the note pads take their notes from `keys` and their
/// phone digits from the scale degree, keyStart + pad.
PanelTip PanelTipAt(int x, int y, const KeypadTable& keys, int keyStart);

/// The name of a MIDI note with its octave, middle C (60) being "C4".
std::string NoteName(int note);

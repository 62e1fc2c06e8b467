#pragma once
// Where everything on the phone panel lies. The full paint, the direct draws of a pad,
// a button or the counter, the mouse hit tests and the window size all take their
// places from here, so moving something on the panel is one change. No Qt.
//
// View client coordinates in pixels, x to the right and y downwards; rectangles are
// (left, top)-(right, bottom).

/// A point in view client coordinates.
struct ViewPoint {
  int x, y;
};

/// A rectangle in view client coordinates: (left, top)-(right, bottom).
struct ViewRect {
  int left, top, right, bottom;
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  /// Inside, border lines excluded: where a mouse press hits.
  constexpr bool ContainsOpen(int x, int y) const {
    return x > left && x < right && y > top && y < bottom;
  }
  /// Inside, border lines included: where a mouse release still counts.
  constexpr bool ContainsClosed(int x, int y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
  /// One of the rectangle's own pixels (the right and bottom lines belong to the
  /// neighbour): side by side, every pixel lies in exactly one of two rectangles.
  constexpr bool ContainsPixel(int x, int y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
};

namespace layout {

// ---- the window ------------------------------------------------------------------------

/// What the drawing covers: it reaches x 227 and y 428. The main window never makes
/// the view smaller.
inline constexpr int kDrawingWidth = 228;
inline constexpr int kDrawingHeight = 429;

/// The view's size until the main window fits it to the window's outer size.
inline constexpr int kViewWidth = 232;
inline constexpr int kViewHeight = 432;

/// The body's light grey fill, larger than the view; its black outline shows along the
/// top and left edges of the client area only.
inline constexpr ViewRect kBody{0, 0, 320, 480};

// ---- the display ------------------------------------------------------------------------

/// The black display, with a sunken edge.
inline constexpr ViewRect kDisplay{10, 30, 220, 170};
/// A click strictly inside the display opens the song edit dialog.
inline constexpr ViewRect kSongTextArea = kDisplay;
/// The display's black inside, within its sunken edge: the title, the phone type and
/// the melody text never draw beyond it.
inline constexpr ViewRect kDisplayInside{kDisplay.left + 1, kDisplay.top + 1, kDisplay.right,
                                         kDisplay.bottom};
/// Where a line of the display ends at the latest: one black pixel before the edge.
inline constexpr int kDisplayTextRight = kDisplayInside.right - 1;

/// Top left corners of the text cells written in the display.
inline constexpr ViewPoint kTitleAt{15, 40};
inline constexpr ViewPoint kPhoneTypeAt{15, 55};
inline constexpr ViewPoint kCounterAt{150, 55};
/// The counter's black band: what a redraw of the counter alone repaints.
inline constexpr ViewRect kCounterBand{150, 55, 228, 69};

/// The melody text: lines at x 15, from y 70 down in steps of 12, at most eight of them
/// (the last starts at y 154, above 166).
inline constexpr int kSongTextX = 15;
inline constexpr int kSongTextTop = 70;
inline constexpr int kSongTextLineStep = 12;
inline constexpr int kSongTextMaxLines = 8;
inline constexpr int kSongTextLimitY = kSongTextTop + kSongTextMaxLines * kSongTextLineStep;

/// The embossed banner above the display: its face, with the highlight one pixel above
/// and the shadow one pixel below.
inline constexpr ViewPoint kBannerAt{65, 14};

// ---- the transport buttons -------------------------------------------------------------

/// Four 24 x 24 buttons in one row, left to right: record, stop, play, metronome.
inline constexpr int kButtonSize = 24;
inline constexpr int kButtonRowTop = 186;
inline constexpr int kButtonRowBottom = kButtonRowTop + kButtonSize;
inline constexpr ViewRect kRecordButton{68, kButtonRowTop, 92, kButtonRowBottom};
inline constexpr ViewRect kStopButton{92, kButtonRowTop, 116, kButtonRowBottom};
inline constexpr ViewRect kPlayButton{116, kButtonRowTop, 140, kButtonRowBottom};
inline constexpr ViewRect kMetronomeButton{140, kButtonRowTop, 164, kButtonRowBottom};

// ---- the keypad ------------------------------------------------------------------------

/// The note pads are 48 x 48 squares in three rows of three, from (44, 220); under them
/// the Clear pad, two columns wide, and the sharp pad.
inline constexpr int kPadSize = 48;
inline constexpr ViewPoint kPadGridCorner{44, 220};
inline constexpr int kClearPadWidth = 2 * kPadSize;
inline constexpr ViewPoint kClearPadCorner{44, 364};
inline constexpr ViewPoint kSharpPadCorner{140, 364};

/// Top left corner of note pad 0..8: pads 0 1 2 on the top row, then 3 4 5 and 6 7 8.
constexpr ViewPoint NotePadCorner(int pad) {
  return {kPadGridCorner.x + kPadSize * (pad % 3), kPadGridCorner.y + kPadSize * (pad / 3)};
}

/// The pads by number: 0..8 the note pads, then the sharp pad and the Clear pad.
inline constexpr int kNotePadCount = 9;
inline constexpr int kSharpPad = 9;
inline constexpr int kClearPad = 10;
inline constexpr int kPadCount = 11;

/// The square or, for Clear, the double square a pad is drawn in.
constexpr ViewRect PadRect(int pad) {
  const ViewPoint c = pad == kClearPad ? kClearPadCorner
                      : pad == kSharpPad ? kSharpPadCorner
                                         : NotePadCorner(pad);
  const int width = pad == kClearPad ? kClearPadWidth : kPadSize;
  return {c.x, c.y, c.x + width, c.y + kPadSize};
}

/// The pad whose pixels hold (x, y), as a mouse press or a tooltip finds it; -1 off
/// the pads. The pads touch, so there is no gap between them.
constexpr int PadAt(int x, int y) {
  for (int pad = 0; pad < kPadCount; ++pad)
    if (PadRect(pad).ContainsPixel(x, y)) return pad;
  return -1;
}

/// A pad's label (and "Clear") has its face at the pad's corner + (11, 11); its
/// highlight and shadow lie one pixel up-left and down-right of it.
inline constexpr int kPadLabelInset = 11;

// ---- the bevel lines -------------------------------------------------------------------

enum class BevelColour { Dark, Light, Black };  // RGB(100, 100, 100), white, black

/// A pen line from (x1, y1) to (x2, y2), horizontal or vertical, the end point itself
/// not drawn; a pen of width 2 also covers the row or column before the line.
struct BevelLine {
  int x1, y1, x2, y2;
  int width;
  BevelColour colour;
};

/// In drawing order, later lines over earlier ones: an etched outline of the body from
/// (4, 5) to (227, 428), a sunken display edge, a raised keypad panel (8, 178)-(221, 421)
/// and an etched groove at y 214 and 215 under the transport buttons.
inline constexpr BevelLine kBevelLines[] = {
    {10, 169, 10, 30, 1, BevelColour::Dark},
    {10, 30, 220, 30, 1, BevelColour::Dark},
    {5, 5, 226, 5, 1, BevelColour::Dark},
    {10, 214, 218, 214, 1, BevelColour::Dark},
    {5, 427, 226, 427, 1, BevelColour::Dark},
    {4, 6, 4, 428, 1, BevelColour::Dark},
    {226, 6, 226, 428, 1, BevelColour::Dark},
    {8, 178, 221, 178, 1, BevelColour::Dark},
    {8, 178, 8, 421, 1, BevelColour::Dark},

    {10, 420, 220, 420, 2, BevelColour::Dark},
    {220, 180, 220, 420, 2, BevelColour::Dark},

    {220, 30, 220, 170, 1, BevelColour::Light},
    {5, 6, 226, 6, 1, BevelColour::Light},
    {10, 215, 218, 215, 1, BevelColour::Light},
    {5, 428, 226, 428, 1, BevelColour::Light},
    {5, 6, 5, 428, 1, BevelColour::Light},
    {227, 6, 227, 428, 1, BevelColour::Light},

    {10, 180, 219, 180, 2, BevelColour::Light},
    {10, 180, 10, 419, 2, BevelColour::Light},

    {9, 421, 221, 421, 1, BevelColour::Black},
    {221, 179, 221, 421, 1, BevelColour::Black},
};

}  // namespace layout

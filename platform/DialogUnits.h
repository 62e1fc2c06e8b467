#pragma once
// The program's one face, in its dialogs and on its panel, and the dialog units the
// dialog layouts are written in, as the dialog templates of the platform define them.
#include <QFont>
#include <QRect>
#include <QSize>

namespace platform {

/// The dialog font: ＭＳ Ｐゴシック at 9 points, or where that face is missing the
/// proportional Japanese Gothic face closest to its metrics.
QFont DialogFont();

/// The dialog font with its em made small enough that a line (ascent + descent) is at
/// most `cellHeight` pixels: whichever installed font stands for the dialog font, even
/// one with a deep descent, fits the text boxes and line steps the dialogs lay out.
QFont DialogFontInCell(int cellHeight);

/// Dialog units: a quarter of the font's average character width across and an eighth
/// of its character height down. Default-constructed they are the units of the original
/// face, 1.5 pixels each way; DialogUnits::Of measures the font actually used.
struct DialogUnits {
  int baseX = 6;   // average character width, pixels
  int baseY = 12;  // character height, pixels

  static DialogUnits Of(const QFont& font);

  int x(int units) const { return (units * baseX + 2) / 4; }
  int y(int units) const { return (units * baseY + 4) / 8; }
  QSize size(int w, int h) const { return QSize(x(w), y(h)); }
  QRect rect(int left, int top, int w, int h) const {
    return QRect(x(left), y(top), x(w), y(h));
  }
};

}  // namespace platform

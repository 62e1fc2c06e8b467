/*
 * Builds the program's dialog font from a list of fallback faces, shrinks it to fit a given line
 * height, and derives dialog-unit bases from a font's measured metrics.
 */
#include "platform/DialogUnits.h"

#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace platform {

QFont DialogFont() {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                    QStringLiteral("IPAGothic")});
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(9);
  return font;
}

QFont DialogFontInCell(int cellHeight) {
  QFont font = DialogFont();
  // Tries pixel sizes from cellHeight down to 8 and keeps the first whose line height fits; if
  // none fits, the font stays at 8 pixels.
  for (int px = cellHeight; px >= 8; --px) {
    font.setPixelSize(px);
    if (QFontMetrics(font).height() <= cellHeight) break;
  }
  return font;
}

DialogUnits DialogUnits::Of(const QFont& font) {
  const QFontMetrics fm(font);
  const int width =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  DialogUnits units;
  // A substitute font can measure oddly; the dialog must keep its proportions.
  units.baseX = std::clamp((width / 26 + 1) / 2, 5, 8);
  units.baseY = std::clamp(fm.height(), 11, 16);
  return units;
}

}  // namespace platform

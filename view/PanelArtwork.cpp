#include "view/PanelArtwork.h"

#include <QFontMetrics>
#include <QPolygonF>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/DialogUnits.h"

QFont MakePanelFont() {
  // The dialogs' face with every line fitting the panel's 12-pixel step.
  return platform::DialogFontInCell(12);
}

void DrawTextAt(QPainter& dc, int x, int y, const QString& text, const QColor& color) {
  dc.setPen(color);
  dc.drawText(QPoint(x, y + QFontMetrics(dc.font()).ascent()), text);
}

void DrawTextOpaque(QPainter& dc, int x, int y, const QString& text, const QColor& color,
                    const QColor& background) {
  const QFontMetrics fm(dc.font());
  dc.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), background);
  DrawTextAt(dc, x, y, text, color);
}

namespace {
// The narrowest a display line is written, in percent of the font's width: narrower,
// digits and kana no longer read apart.
constexpr int kNarrowestStretch = 70;
}  // namespace

void DrawDisplayLine(QPainter& dc, int x, int y, int right, const QString& text, bool more,
                     const QColor& color) {
  const QString ellipsis(QChar(0x2026));
  const QFont font = dc.font();
  const int room = right - x;
  QString shown = more ? text + ellipsis : text;
  const int width = QFontMetrics(font).horizontalAdvance(shown);
  if (width <= room) {
    DrawTextAt(dc, x, y, shown, color);
    return;
  }
  QFont narrow = font;
  int stretch = std::max(kNarrowestStretch, 100 * room / width);
  for (;; --stretch) {
    narrow.setStretch(stretch);
    if (stretch == kNarrowestStretch || QFontMetrics(narrow).horizontalAdvance(shown) <= room)
      break;
  }
  const QFontMetrics fm(narrow);
  if (fm.horizontalAdvance(shown) > room) {
    QString kept = text;
    while (!kept.isEmpty() && fm.horizontalAdvance(kept + ellipsis) > room) kept.chop(1);
    shown = kept + ellipsis;
  }
  dc.setFont(narrow);
  DrawTextAt(dc, x, y, shown, color);
  dc.setFont(font);
}

void EmbossPadLabel(QPainter& dc, ViewPoint corner, const QString& text, bool sunken) {
  const int x = corner.x + layout::kPadLabelInset, y = corner.y + layout::kPadLabelInset;
  DrawTextAt(dc, x - 1, y - 1, text, sunken ? SysColorShadow() : SysColorHighlight());
  DrawTextAt(dc, x + 1, y + 1, text, sunken ? SysColorHighlight() : SysColorShadow());
  DrawTextAt(dc, x, y, text, SysColorFace());
}

void PrintPadLabel(QPainter& dc, ViewPoint corner, const QString& text, bool sunken) {
  const int o = sunken ? 1 : 0;
  const int x = corner.x + layout::kPadLabelInset + o, y = corner.y + layout::kPadLabelInset + o;
  DrawTextAt(dc, x + 1, y + 1, text, SysColorHighlight());
  DrawTextAt(dc, x, y, text, PrintedLabelInk());
}

namespace {

QImage NewImage(int w, int h, qreal dpr) {
  QImage image(QSize(qRound(w * dpr), qRound(h * dpr)), QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(SysColorFace());
  return image;
}

// A button face: black outline, and a bevel of two pixels, raised or sunken.
void Bevel(QPainter& p, int w, int h, bool sunken) {
  const QColor light = SysColorHighlight(), dark = SysColorShadow();
  const QColor topLeft = sunken ? dark : light, bottomRight = sunken ? light : dark;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(0, 0, w, h), Qt::black);
  p.fillRect(QRect(1, 1, w - 2, h - 2), SysColorFace());
  for (int i = 1; i <= 2; ++i) {
    p.fillRect(QRect(i, i, w - 2 * i, 1), topLeft);
    p.fillRect(QRect(i, i, 1, h - 2 * i), topLeft);
    p.fillRect(QRect(i, h - 1 - i, w - 2 * i, 1), bottomRight);
    p.fillRect(QRect(w - 1 - i, i, 1, h - 2 * i), bottomRight);
  }
}

// A button held down with its lamp on: the face inside the sunken bevel takes the
// lamp's colour.
void Lamp(QPainter& p, int w, int h, const QColor& lamp) {
  Bevel(p, w, h, true);
  p.fillRect(QRect(3, 3, w - 6, h - 6), lamp);
}

QImage Pad(int w, int h, bool sunken, qreal dpr) {
  QImage image = NewImage(w, h, dpr);
  QPainter p(&image);
  Bevel(p, w, h, sunken);
  return image;
}

// The buttons' glyphs below are laid out in the pixels of a button of this size.
constexpr int kButton = layout::kButtonSize;

// Small glyphs: on a screen of ordinary density they are pixel art (no blending); on
// denser screens the same shapes are drawn smooth at device resolution.
bool Smooth(qreal dpr) { return dpr >= 1.5; }

// The glyphs sit one pixel lower and to the right on a pressed button.
// `lamp`: held down and lit in that colour.
QImage Triangle(bool sunken, const QColor& colour, qreal dpr, std::optional<QColor> lamp = {}) {
  QImage image = NewImage(kButton, kButton, dpr);
  QPainter p(&image);
  if (lamp) {
    Lamp(p, kButton, kButton, *lamp);
    sunken = true;
  } else {
    Bevel(p, kButton, kButton, sunken);
  }
  const int o = sunken ? 1 : 0;
  if (Smooth(dpr)) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(9 + o, 5 + o), QPointF(16.5 + o, 11.5 + o),
                             QPointF(9 + o, 18 + o)}));
  } else {
    // Thirteen rows from y 5, widest (7 pixels) in the middle.
    for (int r = 0; r < 13; ++r) p.fillRect(QRect(9 + o, 5 + r + o, 7 - std::abs(r - 6), 1), colour);
  }
  return image;
}

QImage Square(bool sunken, qreal dpr) {
  QImage image = NewImage(kButton, kButton, dpr);
  QPainter p(&image);
  Bevel(p, kButton, kButton, sunken);
  const int o = sunken ? 1 : 0;
  p.fillRect(QRect(7 + o, 7 + o, 10, 10), Qt::black);
  return image;
}

// A metronome seen from the front: a tapering case on a base, the rod with its weight
// swung to the right.
QImage Metronome(bool sunken, bool grey, qreal dpr, std::optional<QColor> lamp = {}) {
  const QColor outline = grey ? QColor(128, 128, 128) : QColor(0, 0, 255);
  const QColor face = grey ? QColor(160, 160, 160) : QColor(0, 255, 255);
  const QColor rod = grey ? QColor(96, 96, 96) : QColor(255, 0, 255);
  QImage image = NewImage(kButton, kButton, dpr);
  QPainter p(&image);
  if (lamp) {
    Lamp(p, kButton, kButton, *lamp);
    sunken = true;
  } else {
    Bevel(p, kButton, kButton, sunken);
  }
  const qreal o = sunken ? 1 : 0;
  p.setRenderHint(QPainter::Antialiasing, Smooth(dpr));
  p.translate(o, o);
  p.setPen(QPen(outline, 1));
  p.setBrush(face);
  p.drawPolygon(QPolygonF({QPointF(10, 4), QPointF(13, 4), QPointF(17, 17), QPointF(6, 17)}));
  p.fillRect(QRectF(5, 17, 14, 2), outline);
  p.setPen(QPen(rod, Smooth(dpr) ? 1.5 : 1));
  p.drawLine(QPointF(11.5, 16), QPointF(14, 7));
  p.fillRect(QRectF(12, 10, 3, 2), rod);
  return image;
}

}  // namespace

std::array<QImage, kPanelImageCount> MakePanelImages(qreal dpr) {
  using layout::kClearPadWidth, layout::kPadSize;
  const QColor black(0, 0, 0), grey(128, 128, 128), red(220, 0, 0), green(0, 150, 0);
  // The lamps: each button lit in a pale shade of what it stands for.
  const QColor redLamp(255, 190, 190), greenLamp(190, 255, 190), yellowLamp(255, 245, 170);
  return {
      Pad(kPadSize, kPadSize, true, dpr),         // pad down
      Pad(kPadSize, kPadSize, false, dpr),        // pad up
      Pad(kClearPadWidth, kPadSize, true, dpr),   // Clear down
      Pad(kClearPadWidth, kPadSize, false, dpr),  // Clear up
      Triangle(true, black, dpr),    // play pressed
      Triangle(false, black, dpr),   // play up
      Triangle(false, grey, dpr),    // play and record held
      Triangle(true, red, dpr),      // record pressed
      Triangle(false, red, dpr),     // record up
      Square(true, dpr),             // stop pressed
      Square(false, dpr),            // stop up and held
      Metronome(true, false, dpr),   // metronome pressed
      Metronome(false, false, dpr),  // metronome up
      Metronome(false, true, dpr),   // metronome held
      Triangle(true, red, dpr, redLamp),             // record lit
      Triangle(true, green, dpr, greenLamp),         // play lit
      Metronome(true, false, dpr, yellowLamp),       // metronome lit
  };
}

#pragma once
// Looking at the painted panel: pixel colours and counts in view coordinates.
#include <QColor>
#include <QImage>
#include <QRect>
#include <functional>

#include "tests/doubles/ViewHarness.h"

namespace panel {

inline const QColor kLightGrey(192, 192, 192);
inline const QColor kDark(100, 100, 100);
inline const QColor kWhite(255, 255, 255);
inline const QColor kBlack(0, 0, 0);
inline const QColor kCyan(0, 255, 255);

/// Paints the whole panel now, as a paint message after a full invalidation would.
inline const QImage& Repaint(ViewHarness& h) {
  h.view->InvalidateRect(nullptr, true);
  h.view->UpdateWindow();
  return h.view->surface();
}

/// The colour at a point in view coordinates (the surface may be denser).
inline QColor At(const QImage& surface, int x, int y) {
  const qreal dpr = surface.devicePixelRatio();
  return QColor(surface.pixel(int(x * dpr), int(y * dpr)));
}

/// The part of the surface under a rectangle in view coordinates, at surface density.
inline QImage Region(const QImage& surface, QRect r) {
  const qreal dpr = surface.devicePixelRatio();
  return surface
      .copy(QRect(int(r.x() * dpr), int(r.y() * dpr), int(r.width() * dpr), int(r.height() * dpr)))
      .convertToFormat(QImage::Format_RGB32);
}

inline int Count(const QImage& surface, QRect r, const std::function<bool(QColor)>& match) {
  const QImage part = Region(surface, r);
  int n = 0;
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x)
      if (match(QColor(part.pixel(x, y)))) ++n;
  return n;
}

/// Text drawn in cyan on black: bright green and blue channels, little red.
inline bool IsCyanish(QColor c) { return c.red() < 100 && c.green() > 120 && c.blue() > 120; }
inline bool IsBrighterThanFace(QColor c) { return c.red() > 215 && c.green() > 215 && c.blue() > 215; }
inline bool IsDarkerThanFace(QColor c) {
  return c.red() < 170 && c.red() > 60 && c.red() == c.green() && c.green() == c.blue();
}

inline QImage Image(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

}  // namespace panel

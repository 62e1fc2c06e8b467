// The panel on a screen of twice the pixel density: the surface, lines and images are
// drawn at device pixels, so every logical pixel of a line or edge is a sharp 2 x 2 block.
#include <gtest/gtest.h>

#include "view/PanelArtwork.h"
#include "tests/view/PanelSupport.h"

using namespace panel;

namespace {
// Before the application object exists.
const bool kScaled = qputenv("QT_SCALE_FACTOR", "2");
}  // namespace

TEST(PanelHiDpi, SurfaceAndImagesAreDense) {
  ASSERT_TRUE(kScaled);
  ViewHarness h;
  const QImage& s = Repaint(h);
  EXPECT_DOUBLE_EQ(s.devicePixelRatio(), 2.0);
  EXPECT_EQ(s.size(), h.view->size() * 2);
  for (int i = 0; i < 14; ++i) {
    EXPECT_DOUBLE_EQ(h.view->m_bitmaps[i].devicePixelRatio(), 2.0) << i;
    EXPECT_EQ(h.view->m_bitmaps[i].size(), h.view->m_bitmaps[i].deviceIndependentSize().toSize() * 2) << i;
  }
  EXPECT_EQ(h.view->m_bitmaps[kClearUp].deviceIndependentSize().toSize(), QSize(96, 48));
}

TEST(PanelHiDpi, LinesAndEdgesAreSharp) {
  ViewHarness h;
  const QImage& s = Repaint(h);
  auto device = [&](int x, int y) { return QColor(s.pixel(x, y)).name().toStdString(); };
  // The etched top outline at logical y 5 (dark) and 6 (light): device rows 10-11, 12-13.
  for (int row : {10, 11}) EXPECT_EQ(device(200, row), kDark.name().toStdString()) << row;
  for (int row : {12, 13}) EXPECT_EQ(device(200, row), kWhite.name().toStdString()) << row;
  EXPECT_EQ(device(200, 9), kLightGrey.name().toStdString());
  EXPECT_EQ(device(200, 14), kLightGrey.name().toStdString());
  // The keypad's 2-pixel highlight: logical 179-180, device 358-361.
  for (int row = 358; row <= 361; ++row) EXPECT_EQ(device(200, row), kWhite.name().toStdString()) << row;
  EXPECT_EQ(device(200, 357), kDark.name().toStdString());
  // A pad's black outline is one logical pixel: two device pixels, then its bevel.
  EXPECT_EQ(device(88, 480), kBlack.name().toStdString());
  EXPECT_EQ(device(89, 480), kBlack.name().toStdString());
  EXPECT_EQ(device(90, 480), kWhite.name().toStdString());
  // No blended colours along the display's left edge.
  for (int x = 16; x <= 23; ++x) {
    const QColor c(s.pixel(x, 200));
    EXPECT_TRUE(c == kLightGrey || c == kDark || c == kBlack || c == kWhite) << x;
  }
}

TEST(PanelHiDpi, TextUsesTheDenserGrid) {
  ViewHarness h;
  const QImage& s = Repaint(h);
  // The type label is rendered at device resolution: some cyan pixel has a neighbour
  // of another colour inside the same logical pixel.
  bool finer = false;
  for (int y = 110; y < 134 && !finer; y += 2)
    for (int x = 30; x < 280 && !finer; x += 2) {
      const QRgb a = s.pixel(x, y), b = s.pixel(x + 1, y), c = s.pixel(x, y + 1);
      finer = a != b || a != c;
    }
  EXPECT_TRUE(finer);
}

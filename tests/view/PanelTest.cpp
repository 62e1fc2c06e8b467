// The painted panel, pixel by pixel: body, display, bevel lines, pads, transport
// buttons by state, embossed labels and the cyan text of the display.
#include <gtest/gtest.h>

#include "view/CommandIds.h"
#include "files/Cp932.h"
#include "view/PanelArtwork.h"
#include "view/PanelLayout.h"
#include "tests/view/PanelSupport.h"

using namespace panel;

namespace {

struct Probe {
  int x, y;
  QColor colour;
  const char* what;
};

void ExpectPixels(const QImage& s, const std::vector<Probe>& probes) {
  for (const auto& p : probes)
    EXPECT_EQ(At(s, p.x, p.y).name().toStdString(), p.colour.name().toStdString()) << p.what << " at (" << p.x << ", " << p.y << ")";
}

}  // namespace

TEST(Panel, BodyDisplayAndBevelLines) {
  ViewHarness h;
  const QImage& s = Repaint(h);
  ExpectPixels(s, {
      {0, 100, kBlack, "body outline, left edge"},
      {100, 0, kBlack, "body outline, top edge"},
      {1, 1, kLightGrey, "body"},
      {2, 300, kLightGrey, "body outside the etched outline"},
      {230, 430, kLightGrey, "body beyond the drawing"},
      // the display
      {100, 100, kBlack, "display"},
      {11, 31, kBlack, "display corner"},
      {219, 169, kBlack, "display corner"},
      {10, 100, kDark, "display sunken edge, left"},
      {10, 31, kDark, "display left edge, top end"},
      {10, 169, kDark, "display left edge, bottom end"},
      {100, 30, kDark, "display sunken edge, top"},
      {219, 30, kDark, "display top edge, right end"},
      {220, 30, kWhite, "display right edge, top"},
      {220, 169, kWhite, "display right edge, bottom"},
      {220, 170, kLightGrey, "below the display's right edge"},
      {100, 170, kLightGrey, "below the display"},
      // the etched outline of the body
      {5, 5, kDark, "outline top, left end"},
      {225, 5, kDark, "outline top, right end"},
      {226, 5, kLightGrey, "outline top stops before its end point"},
      {100, 6, kWhite, "outline top, light"},
      {4, 6, kDark, "outline left"},
      {4, 427, kDark, "outline left, bottom end"},
      {4, 428, kLightGrey, "outline left stops before its end point"},
      {5, 200, kWhite, "outline left, light"},
      {226, 200, kDark, "outline right"},
      {227, 200, kWhite, "outline right, light"},
      {228, 200, kLightGrey, "beyond the outline"},
      {100, 427, kDark, "outline bottom"},
      {100, 428, kWhite, "outline bottom, light"},
      {100, 429, kLightGrey, "below the outline"},
      // the groove under the buttons
      {11, 214, kDark, "groove, left end (the keypad highlight covers x 10)"},
      {217, 214, kDark, "groove, right end"},
      {218, 214, kLightGrey, "groove stops before its end point"},
      {100, 215, kWhite, "groove, light"},
      {100, 213, kLightGrey, "above the groove"},
      // the raised keypad panel
      {8, 178, kDark, "keypad frame top-left"},
      {220, 178, kDark, "keypad frame top, right end"},
      {100, 177, kLightGrey, "above the keypad frame"},
      {8, 300, kDark, "keypad frame left"},
      {100, 179, kWhite, "keypad highlight, 2 pixels"},
      {100, 180, kWhite, "keypad highlight, 2 pixels"},
      {9, 300, kWhite, "keypad left highlight, 2 pixels"},
      {10, 300, kWhite, "keypad left highlight, 2 pixels"},
      {219, 300, kDark, "keypad right shadow, 2 pixels"},
      {220, 300, kDark, "keypad right shadow, 2 pixels"},
      {221, 300, kBlack, "keypad right outer line"},
      {222, 300, kLightGrey, "right of the keypad"},
      {100, 419, kDark, "keypad bottom shadow, 2 pixels"},
      {100, 420, kDark, "keypad bottom shadow, 2 pixels"},
      {100, 421, kBlack, "keypad bottom outer line"},
      {100, 422, kLightGrey, "below the keypad"},
      {30, 300, kLightGrey, "keypad face left of the pads"},
  });
}

TEST(Panel, PadsAreDrawnUpWithTheirImages) {
  ViewHarness h;
  const QImage& s = Repaint(h);
  const QImage padUp = Image(h.view->m_bitmaps[kPadUp]);
  const QImage clearUp = Image(h.view->m_bitmaps[kClearUp]);
  // The bottom rows of every pad lie below its label: they match the image exactly.
  auto lowerPart = [](const QImage& img) { return img.copy(0, 28, img.width(), img.height() - 28); };
  for (int p = 0; p < 9; ++p) {
    const int x = 44 + 48 * (p % 3), y = 220 + 48 * (p / 3);
    EXPECT_EQ(Region(s, QRect(x, y + 28, 48, 20)), lowerPart(padUp)) << "pad " << p;
    EXPECT_EQ(At(s, x, y).name().toStdString(), kBlack.name().toStdString()) << "outline of pad " << p;
    EXPECT_EQ(At(s, x + 47, y + 47).name().toStdString(), kBlack.name().toStdString()) << "outline of pad " << p;
  }
  EXPECT_EQ(Region(s, QRect(44, 364 + 28, 96, 20)), lowerPart(clearUp));
  EXPECT_EQ(Region(s, QRect(140, 364 + 28, 48, 20)), lowerPart(padUp));
  // Up: light top and left edges, dark bottom and right.
  EXPECT_EQ(At(s, 44 + 1, 220 + 20).name().toStdString(), kWhite.name().toStdString());
  EXPECT_TRUE(IsDarkerThanFace(At(s, 44 + 46, 220 + 20)));
  EXPECT_EQ(At(s, 68, 262).name().toStdString(), kLightGrey.name().toStdString()) << "pad face";
}

TEST(Panel, PadHeldWhileRepaintedIsDrawnUp) {
  ViewHarness h;
  Repaint(h);
  h.view->OnKeyDown('7', 1, 0);
  const QImage padDown = Image(h.view->m_bitmaps[kPadDown]);
  EXPECT_EQ(Region(h.view->surface(), QRect(44, 220 + 28, 48, 20)), padDown.copy(0, 28, 48, 20));
  const QImage& s = Repaint(h);
  const QImage padUp = Image(h.view->m_bitmaps[kPadUp]);
  EXPECT_EQ(Region(s, QRect(44, 220 + 28, 48, 20)), padUp.copy(0, 28, 48, 20));
}

TEST(Panel, TransportButtonsFollowTheirStates) {
  ViewHarness h;
  CKanoraView& v = *h.view;
  struct Button {
    const char* name;
    int CKanoraView::*state;
    QPoint corner;
    PanelImage pressed, held, up;
  } buttons[] = {
      {"record", &CKanoraView::m_nRecordButton, {68, 186}, kRecordPressed, kPlayHeld, kRecordUp},
      {"stop", &CKanoraView::m_nStopButton, {92, 186}, kStopPressed, kStopUp, kStopUp},
      {"play", &CKanoraView::m_nPlayButton, {116, 186}, kPlayPressed, kPlayHeld, kPlayUp},
      {"metronome", &CKanoraView::m_nMetronomeButton, {140, 186}, kMetronomePressed,
       kMetronomeHeld, kMetronomeUp},
  };
  for (const auto& b : buttons) {
    for (int state : {ButtonUp, ButtonPressed, ButtonHeld}) {
      v.*b.state = state;
      const QImage& s = Repaint(h);
      const PanelImage expected = state == ButtonPressed ? b.pressed : state == ButtonHeld ? b.held : b.up;
      EXPECT_EQ(Region(s, QRect(b.corner, QSize(24, 24))), Image(v.m_bitmaps[expected]))
          << b.name << " in state " << state;
    }
    v.*b.state = ButtonUp;
  }
}

TEST(Panel, ImagesHaveTheirSizesAndLooks) {
  const auto images = MakePanelImages(1.0);
  const QSize sizes[] = {{48, 48}, {48, 48}, {96, 48}, {96, 48}};
  for (int i = 0; i < 14; ++i) {
    const QSize expected = i < 4 ? sizes[i] : QSize(24, 24);
    EXPECT_EQ(images[i].size(), expected) << "image " << i;
  }
  auto centre = [&](int i) { return QColor(images[i].pixel(11, 12)); };
  // Triangles: black on play, grey when held, red on record; a black square on stop.
  EXPECT_EQ(centre(kPlayUp).name().toStdString(), kBlack.name().toStdString());
  EXPECT_EQ(centre(kPlayPressed).name().toStdString(), kBlack.name().toStdString());
  const QColor held = centre(kPlayHeld);
  EXPECT_TRUE(held.red() == held.green() && held.red() > 60 && held.red() < 200) << held.name().toStdString();
  EXPECT_GT(centre(kRecordUp).red(), 150);
  EXPECT_LT(centre(kRecordUp).green(), 50);
  EXPECT_GT(centre(kRecordPressed).red(), 150);
  EXPECT_EQ(centre(kStopUp).name().toStdString(), kBlack.name().toStdString());
  EXPECT_EQ(centre(kStopPressed).name().toStdString(), kBlack.name().toStdString());
  // Raised images have a light top-left bevel, sunken ones a dark one.
  for (int i : {kPadUp, kClearUp, kPlayUp, kPlayHeld, kRecordUp, kStopUp, kMetronomeUp, kMetronomeHeld})
    EXPECT_EQ(QColor(images[i].pixel(1, 1)).name().toStdString(), kWhite.name().toStdString()) << "raised image " << i;
  for (int i : {kPadDown, kClearDown, kPlayPressed, kRecordPressed, kStopPressed, kMetronomePressed})
    EXPECT_TRUE(IsDarkerThanFace(QColor(images[i].pixel(1, 1)))) << "sunken image " << i;
  // Every image has a black outline.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(QColor(images[i].pixel(0, 0)).name().toStdString(), kBlack.name().toStdString()) << i;
  // The coloured metronome holds cyan, blue and magenta; the held one only greys.
  auto hasColour = [](const QImage& img, auto match) {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (match(QColor(img.pixel(x, y)))) return true;
    return false;
  };
  for (int i : {kMetronomeUp, kMetronomePressed}) {
    EXPECT_TRUE(hasColour(images[i], [](QColor c) { return c.red() < 80 && c.green() > 200 && c.blue() > 200; })) << i;
    EXPECT_TRUE(hasColour(images[i], [](QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() > 200; })) << i;
    EXPECT_TRUE(hasColour(images[i], [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() > 200; })) << i;
  }
  EXPECT_FALSE(hasColour(images[kMetronomeHeld], [](QColor c) {
    return c.red() != c.green() || c.green() != c.blue();
  }));
  // Each state looks different from the others of its button.
  EXPECT_NE(images[kPlayUp], images[kPlayPressed]);
  EXPECT_NE(images[kPlayUp], images[kPlayHeld]);
  EXPECT_NE(images[kMetronomeUp], images[kMetronomeHeld]);
  EXPECT_NE(images[kStopUp], images[kStopPressed]);
}

TEST(Panel, EmbossedLabelsSitOnTheirPads) {
  ViewHarness h;
  const QImage& s = Repaint(h);
  // Embossed text shows as highlight and shadow pixels on the grey: on every pad's
  // label cell and on the banner, and nowhere on the plain body or the pad faces.
  struct Area {
    const char* what;
    QRect cell;
  } labelled[] = {
      {"Clear", QRect(54, 374, 36, 14)},
      {"banner", QRect(64, 12, 70, 16)},
      {"pad 0", QRect(54, 230, 16, 14)},
      {"pad 4", QRect(102, 278, 16, 14)},
      {"pad 8", QRect(150, 326, 16, 14)},
      {"sharp", QRect(150, 374, 16, 14)},
  };
  for (const auto& a : labelled) {
    EXPECT_GT(Count(s, a.cell, IsBrighterThanFace), 3) << a.what;
    EXPECT_GT(Count(s, a.cell, IsDarkerThanFace), 3) << a.what;
  }
  EXPECT_EQ(Count(s, QRect(150, 10, 60, 16), IsDarkerThanFace), 0) << "right of the banner";
  EXPECT_EQ(Count(s, QRect(50, 250, 36, 12), IsDarkerThanFace), 0) << "below a pad label";
  // The highlight lies up and to the left of the shadow.
  auto firstColumn = [&](QRect r, auto match) {
    for (int x = r.left(); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y)
        if (match(At(s, x, y))) return x;
    return -1;
  };
  const QRect clear(54, 374, 36, 14);
  EXPECT_LT(firstColumn(clear, IsBrighterThanFace), firstColumn(clear, IsDarkerThanFace));
}

TEST(Panel, LabelModesChangeThePadLabelsOnly) {
  ViewHarness h;
  const QImage solfege = Repaint(h).copy();
  h.view->OnCommand(ID_VIEW_TEL);
  const QImage digits = Repaint(h).copy();
  EXPECT_NE(Region(solfege, QRect(44, 220, 48, 48)), Region(digits, QRect(44, 220, 48, 48)));
  EXPECT_EQ(Region(solfege, QRect(140, 364, 48, 48)), Region(digits, QRect(140, 364, 48, 48)))
      << "the sharp pad keeps its label";
  EXPECT_EQ(Region(solfege, QRect(44, 364, 96, 48)), Region(digits, QRect(44, 364, 96, 48)))
      << "Clear never changes";
}

namespace {
// A pad's picture with a label embossed on it, as the panel should show it.
QImage PadWithLabel(ViewHarness& h, PanelImage picture, const QString& label, bool sunken) {
  QImage pad = h.view->m_bitmaps[picture].copy();
  QPainter dc(&pad);
  dc.setFont(h.view->m_font);
  EmbossPadLabel(dc, ViewPoint{0, 0}, label, sunken);
  dc.end();
  return Image(pad);
}
}  // namespace

TEST(Panel, PcKeyLabelsShowTheMainKeyOfEachPad) {
  ViewHarness h;
  h.view->OnCommand(ID_VIEW_PC);
  const QImage s = Repaint(h).copy();
  const struct {
    int pad;
    PanelImage picture;
    const char* label;
  } cases[] = {{0, kPadUp, "7"},
               {4, kPadUp, "I"},
               {8, kPadUp, "L"},
               {layout::kSharpPad, kPadUp, "Spc"},
               {layout::kClearPad, kClearUp, "M"}};
  for (const auto& c : cases) {
    const QRect band = QRectOf(layout::PadRect(c.pad));
    EXPECT_EQ(Region(s, band), PadWithLabel(h, c.picture, c.label, false)) << c.label;
  }
  // A pad pressed from the keyboard keeps its key's label, sunk in.
  h.view->OnKeyDown('M', 1, 0);
  EXPECT_EQ(Region(h.view->surface(), QRectOf(layout::PadRect(layout::kClearPad))),
            PadWithLabel(h, kClearDown, "M", true));
  // Back to ドレミ表示: the note names and "Clear" return.
  h.view->OnCommand(ID_VIEW_DOREMI);
  const QImage solfege = Repaint(h).copy();
  EXPECT_EQ(Region(solfege, QRectOf(layout::PadRect(0))), PadWithLabel(h, kPadUp, "ド", false));
  EXPECT_EQ(Region(solfege, QRectOf(layout::PadRect(layout::kClearPad))),
            PadWithLabel(h, kClearUp, "Clear", false));
}

TEST(Panel, FreshStartShowsTypeLabelAndCounterOnly) {
  ViewHarness h;
  const QImage& s = Repaint(h);
  EXPECT_EQ(Count(s, QRect(11, 31, 208, 9), IsCyanish), 0) << "above the title";
  EXPECT_EQ(Count(s, QRect(11, 40, 208, 13), IsCyanish), 0) << "no title";
  EXPECT_GT(Count(s, QRect(15, 55, 130, 12), IsCyanish), 20) << "type label";
  EXPECT_GT(Count(s, QRect(150, 55, 69, 12), IsCyanish), 20) << "counter";
  EXPECT_EQ(Count(s, QRect(11, 68, 208, 101), IsCyanish), 0) << "no melody text";
  // The banner on the body above the display.
  EXPECT_GT(Count(s, QRect(64, 12, 70, 16), IsBrighterThanFace), 3);
  // Play held (grey triangle), the other three raised.
  EXPECT_EQ(Region(s, QRect(116, 186, 24, 24)), Image(h.view->m_bitmaps[kPlayHeld]));
  EXPECT_EQ(Region(s, QRect(68, 186, 24, 24)), Image(h.view->m_bitmaps[kRecordUp]));
  EXPECT_EQ(Region(s, QRect(92, 186, 24, 24)), Image(h.view->m_bitmaps[kStopUp]));
  EXPECT_EQ(Region(s, QRect(140, 186, 24, 24)), Image(h.view->m_bitmaps[kMetronomeUp]));
}

TEST(Panel, PhoneTypeLabels) {
  ViewHarness h;
  const QRect band(15, 55, 130, 12);
  std::vector<QImage> seen;
  for (int type : {0, 1, 2, 3}) {
    h.view->m_nPhoneType = type;
    const QImage& s = Repaint(h);
    EXPECT_GT(Count(s, band, IsCyanish), 20) << "type " << type;
    seen.push_back(Region(s, band));
  }
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(seen[a], seen[b]) << a << " vs " << b;
  h.view->m_nPhoneType = 7;
  EXPECT_EQ(Count(Repaint(h), band, IsCyanish), 0) << "no label for another value";
}

TEST(Panel, MelodyTextLines) {
  ViewHarness h;
  auto band = [](int line) { return QRect(15, 70 + 12 * line, 200, 12); };
  h.view->m_strSongText = std::string(33, '1');
  {
    const QImage& s = Repaint(h);
    EXPECT_GT(Count(s, band(0), IsCyanish), 30);
    EXPECT_GT(Count(s, band(1), IsCyanish), 2);
    EXPECT_EQ(Count(s, QRect(40, 82, 170, 12), IsCyanish), 0) << "one digit on line 2";
    EXPECT_EQ(Count(s, band(2), IsCyanish), 0);
  }
  h.view->m_strSongText = "1\n2\n3\n4\n5\n6\n7\n8\n9";
  {
    const QImage& s = Repaint(h);
    for (int line = 0; line < 8; ++line) EXPECT_GT(Count(s, band(line), IsCyanish), 2) << line;
    // A ninth line would start at y 166 and run onto the body below the display.
    EXPECT_EQ(Count(s, QRect(15, 170, 200, 8), IsCyanish), 0);
  }
  // Katakana decoded from CP932.
  h.view->m_strSongText = "\x83\x68--\x83\x8C--";
  EXPECT_GT(Count(Repaint(h), band(0), IsCyanish), 20);
}

TEST(Panel, TitleShowsItsFirst48Bytes) {
  ViewHarness h;
  auto titleBand = [&](const std::string& title) {
    h.view->m_strSongTitle = title;
    return Region(Repaint(h), QRect(10, 38, 222, 16));
  };
  const QImage sixty = titleBand(std::string(60, '.'));
  EXPECT_GT(Count(sixty, QRect(0, 0, 200, 16), IsCyanish), 40);
  EXPECT_EQ(sixty, titleBand(std::string(48, '.')));
  EXPECT_NE(sixty, titleBand(std::string(47, '.')));
}

TEST(Panel, CounterAfterTicks) {
  ViewHarness h;
  Repaint(h);
  const QImage atZero = Region(h.view->surface(), QRect(150, 55, 70, 12));
  g_transport.tick = 400;
  const QImage& s = Repaint(h);
  EXPECT_NE(Region(s, QRect(150, 55, 70, 12)), atZero);
  g_transport.tick = 0;
  EXPECT_EQ(Region(Repaint(h), QRect(150, 55, 70, 12)), atZero);
}

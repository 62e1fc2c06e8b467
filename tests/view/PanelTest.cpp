// The painted panel, pixel by pixel: body, display, bevel lines, pads, transport
// buttons by state, embossed labels and the cyan text of the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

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

// While the transport runs, the held button of what runs is lit: sunken, on a tinted
// face, its glyph in colour; the buttons held only to wait stay grey. Through the
// buttons' own clicks and the repaint of the rectangles they invalidate.
TEST(Panel, RunningTransportLightsItsButton) {
  ViewHarness h;
  CKanoraView& v = *h.view;
  const QRect record(68, 186, 24, 24), stop(92, 186, 24, 24), play(116, 186, 24, 24),
      metronome(140, 186, 24, 24);
  auto looks = [&](QRect r) { return Region(v.surface(), r); };
  auto image = [&](PanelImage i) { return Image(v.m_bitmaps[i]); };
  auto count = [&](QRect r, auto match) { return Count(v.surface(), r, match); };
  auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  auto green = [](QColor c) { return c.green() > 120 && c.red() < 60 && c.blue() < 60; };
  auto magenta = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() > 200; };
  // The face of a lit button is neither the grey of the panel nor grey at all.
  auto tinted = [](QColor c) {
    return c.red() + c.green() + c.blue() > 3 * 192 && (c.red() != c.green() || c.green() != c.blue());
  };

  // Recording: record lit in red; the idle panel it started from is as ever.
  v.m_strSongText = "1234";
  const QImage idle = Repaint(h).copy();
  EXPECT_EQ(Region(idle, record), image(kRecordUp));
  EXPECT_EQ(Region(idle, play), image(kPlayHeld));
  EXPECT_EQ(Region(idle, metronome), image(kMetronomeUp));
  const QRect text(11, 68, 208, 100);
  h.ClickRecord();
  v.UpdateWindow();
  EXPECT_EQ(looks(record), image(kRecordLit));
  EXPECT_GT(count(record, red), 30) << "a red glyph";
  EXPECT_GT(count(record, tinted), 100) << "a lit face";
  EXPECT_TRUE(IsDarkerThanFace(At(v.surface(), 69, 187))) << "held down";
  EXPECT_EQ(looks(play), image(kPlayHeld)) << "play waits, grey";
  EXPECT_EQ(looks(metronome), image(kMetronomeUp));
  EXPECT_EQ(looks(stop), image(kStopUp));
  EXPECT_EQ(looks(text), Region(idle, text)) << "the display is left as it was";
  h.Tick(3);
  v.OnKeyDown('7', 1, 0);
  h.Tick(1);
  v.OnKeyUp('7', 1, 0xC000);
  h.ClickStop();
  v.UpdateWindow();
  EXPECT_EQ(looks(record), image(kRecordUp)) << "out again after stop";
  EXPECT_EQ(looks(play), image(kPlayUp));

  // Playback: play lit in green; record and metronome held grey.
  h.ClickPlay();
  v.UpdateWindow();
  EXPECT_EQ(looks(play), image(kPlayLit));
  EXPECT_GT(count(play, green), 30);
  EXPECT_GT(count(play, tinted), 100);
  EXPECT_EQ(looks(record), image(kPlayHeld));
  EXPECT_EQ(looks(metronome), image(kMetronomeHeld));
  h.ClickStop();
  v.UpdateWindow();
  EXPECT_EQ(looks(play), image(kPlayUp));
  EXPECT_EQ(looks(record), image(kRecordUp));
  EXPECT_EQ(looks(metronome), image(kMetronomeUp));

  // The metronome alone: lit in its colours; record and play held grey.
  h.ClickMetronome();
  v.UpdateWindow();
  EXPECT_EQ(looks(metronome), image(kMetronomeLit));
  EXPECT_GT(count(metronome, magenta), 3);
  EXPECT_GT(count(metronome, tinted), 100);
  EXPECT_EQ(looks(record), image(kPlayHeld));
  EXPECT_EQ(looks(play), image(kPlayHeld));
  h.ClickStop();
  v.UpdateWindow();
  EXPECT_EQ(looks(metronome), image(kMetronomeUp));

  // Every lit image differs from the pressed, held and raised looks of its button.
  for (const auto& [lit, others] :
       {std::pair{kRecordLit, std::vector{kRecordUp, kRecordPressed, kPlayHeld}},
        {kPlayLit, {kPlayUp, kPlayPressed, kPlayHeld}},
        {kMetronomeLit, {kMetronomeUp, kMetronomePressed, kMetronomeHeld}}})
    for (PanelImage other : others) EXPECT_NE(image(lit), image(other)) << lit << " vs " << other;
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
// A pad's picture with a label embossed (or printed) on it, as the panel should show it.
QImage PadWithLabel(ViewHarness& h, PanelImage picture, const QString& label, bool sunken,
                    bool printed = false) {
  QImage pad = h.view->m_bitmaps[picture].copy();
  QPainter dc(&pad);
  dc.setFont(h.view->m_font);
  if (printed)
    PrintPadLabel(dc, ViewPoint{0, 0}, label, sunken);
  else
    EmbossPadLabel(dc, ViewPoint{0, 0}, label, sunken);
  dc.end();
  return Image(pad);
}

// The contrast of two colours as readability guidelines measure it, from 1 to 21.
double Luminance(QColor c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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
    EXPECT_EQ(Region(s, band), PadWithLabel(h, c.picture, c.label, false, true)) << c.label;
  }
  // A pad pressed from the keyboard keeps its key's label, sunk in.
  h.view->OnKeyDown('M', 1, 0);
  EXPECT_EQ(Region(h.view->surface(), QRectOf(layout::PadRect(layout::kClearPad))),
            PadWithLabel(h, kClearDown, "M", true, true));
  // Back to ドレミ表示: the note names and "Clear" return.
  h.view->OnCommand(ID_VIEW_DOREMI);
  const QImage solfege = Repaint(h).copy();
  EXPECT_EQ(Region(solfege, QRectOf(layout::PadRect(0))), PadWithLabel(h, kPadUp, "ド", false));
  EXPECT_EQ(Region(solfege, QRectOf(layout::PadRect(layout::kClearPad))),
            PadWithLabel(h, kClearUp, "Clear", false));
}

// The PC keys' labels read against the pad: their ink reaches a contrast of 4.5:1 with
// the pad's face, raised and pressed. The note names and digits keep their embossed look.
TEST(Panel, PcKeyLabelsStandOutFromThePad) {
  ViewHarness h;
  auto strongAndDark = [](const QImage& s, QRect cell) {
    int strong = 0, dark = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor c = At(s, x, y);
        if (Luminance(c) >= Luminance(kLightGrey)) continue;
        ++dark;
        if (Contrast(c, kLightGrey) >= 4.5) ++strong;
      }
    return std::pair{strong, dark};
  };
  // The label's cell on a pad, clear of the pad's bevel.
  auto cell = [](int pad) {
    const ViewRect r = layout::PadRect(pad);
    return QRect(r.left + 8, r.top + 8, 36, 18);
  };
  h.view->OnCommand(ID_VIEW_PC);
  const QImage pc = Repaint(h).copy();
  for (int pad = 0; pad < layout::kPadCount; ++pad) {
    const auto [strong, dark] = strongAndDark(pc, cell(pad));
    EXPECT_GE(strong, 6) << "pad " << pad;
    // Smoothed edges lie between ink and pad; the strokes' cores are the ink.
    EXPECT_GE(3 * strong, dark) << "pad " << pad << ": the strokes are dark enough";
  }
  h.view->OnKeyDown('I', 1, 0);
  {
    const auto [strong, dark] = strongAndDark(h.view->surface(), cell(4));
    EXPECT_GE(strong, 6) << "pressed";
    EXPECT_GE(3 * strong, dark) << "pressed";
  }
  h.view->OnKeyUp('I', 1, 0xC000);
  // ドレミ表示 and ＴＥＬ表示 keep the embossed labels, "Clear" with them.
  for (unsigned mode : {ID_VIEW_DOREMI, ID_VIEW_TEL}) {
    h.view->OnCommand(mode);
    const QImage& s = Repaint(h);
    for (int pad = 0; pad < layout::kPadCount; ++pad) {
      const char* label = pad == layout::kClearPad ? "Clear" : h.view->m_keys[pad].label;
      const PanelImage picture = pad == layout::kClearPad ? kClearUp : kPadUp;
      EXPECT_EQ(Region(s, QRectOf(layout::PadRect(pad))),
                PadWithLabel(h, picture, QString::fromStdString(cp932::ToUtf8(label)), false))
          << "mode " << mode << ", pad " << pad;
    }
  }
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

namespace {
// The columns of a band that hold cyan, in runs: one run per glyph of digits that stand
// apart, such as "1".
int CyanRuns(const QImage& s, QRect band) {
  int runs = 0;
  bool inRun = false;
  for (int x = band.left(); x <= band.right(); ++x) {
    bool cyan = false;
    for (int y = band.top(); y <= band.bottom() && !cyan; ++y) cyan = IsCyanish(At(s, x, y));
    if (cyan && !inRun) ++runs;
    inRun = cyan;
  }
  return runs;
}
int RightmostCyan(const QImage& s, QRect band) {
  for (int x = band.right(); x >= band.left(); --x)
    for (int y = band.top(); y <= band.bottom(); ++y)
      if (IsCyanish(At(s, x, y))) return x;
  return -1;
}
// The panel with the display's black inside painted over: what lies around the display.
QImage AroundTheDisplay(const QImage& s) {
  QImage around = Image(s);
  QPainter(&around).fillRect(QRectOf(layout::kDisplayInside), Qt::black);
  return Region(around, QRect(0, 0, 232, 186));
}
}  // namespace

// Text too wide for the display is written narrower, or cut short with "…", never over
// the panel around it; a melody that runs on past the eighth line ends it with "…".
TEST(Panel, DisplayTextStaysInTheDisplay) {
  ViewHarness h;
  CKanoraView& v = *h.view;
  const QImage idle = AroundTheDisplay(Repaint(h));
  auto line = [](int n) { return QRect(11, 70 + 12 * n, 208, 12); };
  const std::string kana48 =  // テストの曲名がとても長い場合の表示を確かめるための: 24 characters
      "\x83\x65\x83\x58\x83\x67\x82\xcc\x8b\xc8\x96\xbc\x82\xaa\x82\xc6\x82\xc4\x82\xe0"
      "\x92\xb7\x82\xa2\x8f\xea\x8d\x87\x82\xcc\x95\x5c\x8e\xa6\x82\xf0\x8a\x6d\x82\xa9"
      "\x82\xdf\x82\xe9\x82\xbd\x82\xdf\x82\xcc";
  std::string p207;
  while (p207.size() < 400) p207 += "1****0****>0**>0*>0>0****11111>111111101234567890#";
  const struct {
    const char* what;
    std::string title, text;
    int type;
  } cases[] = {
      {"a title of 24 double-byte characters", kana48, "", 0},
      {"a title of 48 wide letters", std::string(48, 'W'), "", 0},
      {"full lines of digits, more than eight", "", std::string(32 * 9 + 3, '1'), 1},
      {"key sequences, more than eight lines", kana48, p207, 2},
      {"long lines of letters", "", std::string(32, 'W') + "\n" + std::string(32, 'm'), 0},
  };
  for (const auto& c : cases) {
    v.m_strSongTitle = c.title;
    v.m_strSongText = c.text;
    v.m_nPhoneType = c.type;
    const QImage& s = Repaint(h);
    EXPECT_EQ(AroundTheDisplay(s), idle) << c.what << ": nothing drawn outside the display";
    EXPECT_LE(RightmostCyan(s, QRect(11, 31, 209, 139)), layout::kDisplayTextRight - 1) << c.what;
  }

  // A full line of digits is written whole: every one of its 32 digits, to near the edge.
  v.m_strSongTitle.clear();
  v.m_strSongText = std::string(32 + 29, '1');
  {
    const QImage& s = Repaint(h);
    EXPECT_EQ(CyanRuns(s, line(0)), 32);
    EXPECT_GT(RightmostCyan(s, line(0)), 200);
    EXPECT_EQ(CyanRuns(s, line(1)), 29);
  }
  // A long title shows as much as the display holds.
  v.m_strSongTitle = std::string(48, 'W');
  EXPECT_GT(RightmostCyan(Repaint(h), QRect(11, 40, 208, 12)), 200);

  // Eight lines fit; a ninth with something to show makes the eighth end in "…", right
  // of its own text. Line ends and blanks after the eighth show nothing more.
  v.m_strSongTitle.clear();
  v.m_strSongText = "1\n2\n3\n4\n5\n6\n7\n8";
  const QImage eight = Region(Repaint(h), line(7));
  v.m_strSongText = "1\n2\n3\n4\n5\n6\n7\n8\r\n  \r\n";
  EXPECT_EQ(Region(Repaint(h), line(7)), eight);
  v.m_strSongText = "1\n2\n3\n4\n5\n6\n7\n8\n9";
  {
    const QImage& s = Repaint(h);
    const int end = RightmostCyan(eight, QRect(0, 0, 208, 12)) + 11;
    EXPECT_EQ(Region(s, QRect(11, 70 + 12 * 7, end - 11 + 1, 12)), eight.copy(0, 0, end - 11 + 1, 12))
        << "the eighth line as it was";
    EXPECT_GE(CyanRuns(s, QRect(end + 1, 70 + 12 * 7, 60, 12)), 3) << "three dots after it";
  }
  // An empty eighth line with a ninth after it shows the "…" alone.
  v.m_strSongText = "1\n2\n3\n4\n5\n6\n7\n\n9";
  EXPECT_GE(CyanRuns(Repaint(h), line(7)), 3);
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

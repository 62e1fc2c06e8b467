// The view's paint: preparing the images and font (OnInitialUpdate) and painting the
// whole panel from the view state (OnDraw). What it paints with is PanelArtwork's, where
// each thing goes is PanelLayout's.
#include <QPainter>
#include <QPaintDevice>
#include <algorithm>
#include <string_view>
#include <vector>

#include "view/CKanoraView.h"
#include "files/Cp932.h"
#include "view/KeypadTable.h"
#include "view/PanelArtwork.h"
#include "view/PanelLayout.h"
#include "notation/PhoneTypes.h"
#include "view/SongTextLayout.h"

namespace {

const QColor kLightGrey(192, 192, 192);  // the stock light grey brush
const QColor kDarkBevel(100, 100, 100);
const QColor kWhite(255, 255, 255);
const QColor kCyan(0, 255, 255);

constexpr std::size_t kTitleBytesShown = 48;

// A pen line from (x1, y1) to (x2, y2), horizontal or vertical, the end point itself
// not drawn. A pen of 2 pixels covers the line and the row or column before it.
void Line(QPainter& dc, int x1, int y1, int x2, int y2, int width, const QColor& colour) {
  if (y1 == y2) {
    const int last = x2 > x1 ? x2 - 1 : x2 + 1;
    const int left = std::min(x1, last), right = std::max(x1, last);
    dc.fillRect(QRect(left, y1 - (width - 1), right - left + 1, width), colour);
  } else {
    const int last = y2 > y1 ? y2 - 1 : y2 + 1;
    const int top = std::min(y1, last), bottom = std::max(y1, last);
    dc.fillRect(QRect(x1 - (width - 1), top, width, bottom - top + 1), colour);
  }
}

QString FromCp932(std::string_view bytes) {
  return QString::fromStdString(cp932::ToUtf8(bytes));
}

QColor ColourOf(layout::BevelColour colour) {
  switch (colour) {
    case layout::BevelColour::Dark: return kDarkBevel;
    case layout::BevelColour::Light: return kWhite;
    case layout::BevelColour::Black: break;
  }
  return Qt::black;
}

// The same text three times: highlight, shadow, then the face colour on top.
void Emboss(QPainter& dc, QPoint highlight, QPoint shadow, QPoint face, const QString& text) {
  DrawTextAt(dc, highlight.x(), highlight.y(), text, SysColorHighlight());
  DrawTextAt(dc, shadow.x(), shadow.y(), text, SysColorShadow());
  DrawTextAt(dc, face.x(), face.y(), text, SysColorFace());
}

}  // namespace

void CKanoraView::DrawPadLabel(QPainter& dc, ViewPoint corner, const QString& text,
                               bool sunken) {
  // The PC keys' letters are printed dark to read at a glance; note names and digits
  // keep the embossed look of the panel.
  if (m_nKeyDisplay == kPcKeyLabels)
    PrintPadLabel(dc, corner, text, sunken);
  else
    EmbossPadLabel(dc, corner, text, sunken);
}

void CKanoraView::OnInitialUpdate() {
  InvalidateRect(nullptr, true);
  OpenMidiOut();
  m_bitmaps = MakePanelImages(devicePixelRatioF());
  m_font = MakePanelFont();
  ApplyStoredSettings();
  OpenMidiInput();
}

void CKanoraView::OnDraw(QPainter& dc) {
  // The images are drawn for one device pixel ratio; a window moved to a screen of
  // another density gets them again so that they stay sharp there.
  const qreal dpr = dc.device() ? dc.device()->devicePixelRatio() : 1.0;
  if (m_bitmaps[0].isNull() || !qFuzzyCompare(m_bitmaps[0].devicePixelRatio(), dpr))
    m_bitmaps = MakePanelImages(dpr);

  dc.setRenderHint(QPainter::Antialiasing, false);

  // Body, outlined in black along the top and left edges of the client area.
  const ViewRect& body = layout::kBody;
  dc.fillRect(QRectOf(body), kLightGrey);
  dc.fillRect(QRect(body.left, body.top, body.width(), 1), Qt::black);
  dc.fillRect(QRect(body.left, body.top, 1, body.height()), Qt::black);
  // Display.
  dc.fillRect(QRectOf(layout::kDisplay), Qt::black);

  for (const layout::BevelLine& l : layout::kBevelLines)
    Line(dc, l.x1, l.y1, l.x2, l.y2, l.width, ColourOf(l.colour));

  // Pads, always drawn up here: a pad held while the window repaints looks up until
  // its key is pressed again.
  auto drawAt = [&](ViewPoint corner, PanelImage image) {
    dc.drawImage(QPoint(corner.x, corner.y), m_bitmaps[image]);
  };
  for (int p = 0; p < 9; ++p) drawAt(layout::NotePadCorner(p), kPadUp);
  drawAt(layout::kClearPadCorner, kClearUp);
  drawAt(layout::kSharpPadCorner, kPadUp);

  // Transport buttons by state. A held button is lit while what it stands for runs
  // (recording, playback, the metronome alone) and greyed while it only waits.
  auto button = [&](const ViewRect& r, int state, PanelImage pressed, PanelImage held,
                    PanelImage otherwise) {
    const PanelImage image =
        state == ButtonPressed ? pressed : state == ButtonHeld ? held : otherwise;
    dc.drawImage(QPoint(r.left, r.top), m_bitmaps[image]);
  };
  button(g_transport.rcRecordButton, m_nRecordButton, kRecordPressed,
         g_transport.recording ? kRecordLit : kPlayHeld, kRecordUp);
  button(g_transport.rcStopButton, m_nStopButton, kStopPressed, kStopUp, kStopUp);
  button(g_transport.rcPlayButton, m_nPlayButton, kPlayPressed,
         g_transport.playing ? kPlayLit : kPlayHeld, kPlayUp);
  button(g_transport.rcMetronomeButton, m_nMetronomeButton, kMetronomePressed,
         g_transport.metronome ? kMetronomeLit : kMetronomeHeld, kMetronomeUp);

  // Embossed labels, on a transparent background.
  const QFont previousFont = dc.font();
  dc.setFont(m_font);
  dc.setBackgroundMode(Qt::TransparentMode);
  DrawPadLabel(dc, layout::kClearPadCorner, FromCp932(ClearPadLabel(m_nKeyDisplay)), false);
  const ViewPoint banner = layout::kBannerAt;
  Emboss(dc, QPoint(banner.x, banner.y - 1), QPoint(banner.x, banner.y + 1),
         QPoint(banner.x, banner.y), QStringLiteral("K A N O R A"));
  if (m_keysBuilt) {
    for (int i = 0; i < 10; ++i) {
      const ViewPoint c = i < 9 ? layout::NotePadCorner(i) : layout::kSharpPadCorner;
      DrawPadLabel(dc, c, FromCp932(m_keys[i].label), false);
    }
  }

  // The display, cyan: melody text, title and phone type, all within its black inside.
  // A line too wide for it is written narrower or cut short with "…"; when the melody
  // runs on past the last line, that line ends in "…".
  dc.save();
  // Within what the paint is clipped to already: a repaint of one button leaves the
  // display as it is.
  dc.setClipRect(QRectOf(layout::kDisplayInside),
                 dc.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  auto displayLine = [&](int x, int y, const QString& text, bool more) {
    DrawDisplayLine(dc, x, y, layout::kDisplayTextRight, text, more, kCyan);
  };
  if (!m_strSongText.empty()) {
    bool more = false;
    std::vector<TextLine> lines = LayoutSongText(m_strSongText, &more);
    const int lastY = layout::kSongTextTop + layout::kSongTextLineStep * (layout::kSongTextMaxLines - 1);
    if (more && (lines.empty() || lines.back().y != lastY)) lines.push_back({lastY, {}});
    for (const TextLine& line : lines)
      displayLine(layout::kSongTextX, line.y, FromCp932(line.bytes), more && line.y == lastY);
  }
  displayLine(layout::kTitleAt.x, layout::kTitleAt.y,
              FromCp932(Cp932Prefix(m_strSongTitle, kTitleBytesShown)), false);
  if (const notation::PhoneTypeInfo* type = notation::FindPhoneType(m_nPhoneType))
    displayLine(layout::kPhoneTypeAt.x, layout::kPhoneTypeAt.y, FromCp932(type->label), false);
  dc.restore();
  dc.setFont(previousFont);

  // The counter writes on its own black band.
  DrawCounterOn(dc);
}

// The phone panel: preparing the images and font, and painting the whole panel.
#include <QPainter>
#include <QPaintDevice>
#include <algorithm>
#include <string_view>

#include "CKanoraView.h"
#include "Cp932.h"
#include "PanelArtwork.h"
#include "PhoneTypes.h"
#include "SongTextLayout.h"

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

// The same text three times: highlight, shadow, then the face colour on top.
void Emboss(QPainter& dc, QPoint highlight, QPoint shadow, QPoint face, const QString& text) {
  DrawTextAt(dc, highlight.x(), highlight.y(), text, SysColorHighlight());
  DrawTextAt(dc, shadow.x(), shadow.y(), text, SysColorShadow());
  DrawTextAt(dc, face.x(), face.y(), text, SysColorFace());
}

void EmbossAround(QPainter& dc, int x, int y, const QString& text) {
  Emboss(dc, QPoint(x - 1, y - 1), QPoint(x + 1, y + 1), QPoint(x, y), text);
}

}  // namespace

void CKanoraView::OnInitialUpdate() {
  InvalidateRect(nullptr, true);
  OpenMidiOut();
  m_bitmaps = MakePanelImages(devicePixelRatioF());
  m_font = MakePanelFont();
  ApplyStoredSettings();
}

void CKanoraView::OnDraw(QPainter& dc) {
  // The images are drawn for one device pixel ratio; a window moved to a screen of
  // another density gets them again so that they stay sharp there.
  const qreal dpr = dc.device() ? dc.device()->devicePixelRatio() : 1.0;
  if (m_bitmaps[0].isNull() || !qFuzzyCompare(m_bitmaps[0].devicePixelRatio(), dpr))
    m_bitmaps = MakePanelImages(dpr);

  dc.setRenderHint(QPainter::Antialiasing, false);

  // Body, outlined in black along the top and left edges of the client area.
  dc.fillRect(QRect(0, 0, 320, 480), kLightGrey);
  dc.fillRect(QRect(0, 0, 320, 1), Qt::black);
  dc.fillRect(QRect(0, 0, 1, 480), Qt::black);
  // Display.
  dc.fillRect(QRect(10, 30, 210, 140), Qt::black);

  // Bevels: an etched outline of the body from (4, 5) to (227, 428), a sunken display
  // edge, a raised keypad panel and an etched groove under the transport buttons.
  Line(dc, 10, 169, 10, 30, 1, kDarkBevel);
  Line(dc, 10, 30, 220, 30, 1, kDarkBevel);
  Line(dc, 5, 5, 226, 5, 1, kDarkBevel);
  Line(dc, 10, 214, 218, 214, 1, kDarkBevel);
  Line(dc, 5, 427, 226, 427, 1, kDarkBevel);
  Line(dc, 4, 6, 4, 428, 1, kDarkBevel);
  Line(dc, 226, 6, 226, 428, 1, kDarkBevel);
  Line(dc, 8, 178, 221, 178, 1, kDarkBevel);
  Line(dc, 8, 178, 8, 421, 1, kDarkBevel);

  Line(dc, 10, 420, 220, 420, 2, kDarkBevel);
  Line(dc, 220, 180, 220, 420, 2, kDarkBevel);

  Line(dc, 220, 30, 220, 170, 1, kWhite);
  Line(dc, 5, 6, 226, 6, 1, kWhite);
  Line(dc, 10, 215, 218, 215, 1, kWhite);
  Line(dc, 5, 428, 226, 428, 1, kWhite);
  Line(dc, 5, 6, 5, 428, 1, kWhite);
  Line(dc, 227, 6, 227, 428, 1, kWhite);

  Line(dc, 10, 180, 219, 180, 2, kWhite);
  Line(dc, 10, 180, 10, 419, 2, kWhite);

  Line(dc, 9, 421, 221, 421, 1, Qt::black);
  Line(dc, 221, 179, 221, 421, 1, Qt::black);

  // Pads, always drawn up here: a pad held while the window repaints looks up until
  // its key is pressed again.
  for (int p = 0; p < 9; ++p) {
    const PadCorner c = NotePadCorner(p);
    dc.drawImage(QPoint(c.x, c.y), m_bitmaps[kPadUp]);
  }
  dc.drawImage(QPoint(kClearPadCorner.x, kClearPadCorner.y), m_bitmaps[kClearUp]);
  dc.drawImage(QPoint(kSharpPadCorner.x, kSharpPadCorner.y), m_bitmaps[kPadUp]);

  // Transport buttons by state.
  auto button = [&](const ViewRect& r, int state, PanelImage pressed, PanelImage held,
                    PanelImage otherwise) {
    const PanelImage image =
        state == ButtonPressed ? pressed : state == ButtonHeld ? held : otherwise;
    dc.drawImage(QPoint(r.left, r.top), m_bitmaps[image]);
  };
  button(g_transport.rcRecordButton, m_nRecordButton, kRecordPressed, kPlayHeld, kRecordUp);
  button(g_transport.rcStopButton, m_nStopButton, kStopPressed, kStopUp, kStopUp);
  button(g_transport.rcPlayButton, m_nPlayButton, kPlayPressed, kPlayHeld, kPlayUp);
  button(g_transport.rcMetronomeButton, m_nMetronomeButton, kMetronomePressed, kMetronomeHeld,
         kMetronomeUp);

  // Embossed labels, on a transparent background.
  const QFont previousFont = dc.font();
  dc.setFont(m_font);
  dc.setBackgroundMode(Qt::TransparentMode);
  EmbossAround(dc, 55, 375, QStringLiteral("Clear"));
  Emboss(dc, QPoint(65, 13), QPoint(65, 15), QPoint(65, 14), QStringLiteral("K A N O R A"));
  if (m_keysBuilt) {
    for (int i = 0; i < 10; ++i) {
      const PadCorner c = i < 9 ? NotePadCorner(i) : kSharpPadCorner;
      EmbossAround(dc, c.x + 11, c.y + 11, FromCp932(m_keys[i].label));
    }
  }

  // The display, cyan: melody text, title and phone type. The background stays
  // transparent, so text running past the display shows on the body.
  if (!m_strSongText.empty()) {
    for (const TextLine& line : LayoutSongText(m_strSongText))
      DrawTextAt(dc, 15, line.y, FromCp932(line.bytes), kCyan);
  }
  DrawTextAt(dc, 15, 40, FromCp932(Cp932Prefix(m_strSongTitle, kTitleBytesShown)), kCyan);
  if (const notation::PhoneTypeInfo* type = notation::FindPhoneType(m_nPhoneType))
    DrawTextAt(dc, 15, 55, FromCp932(type->label), kCyan);
  dc.setFont(previousFont);

  // The counter writes on its own black band.
  DrawCounterOn(dc);
}

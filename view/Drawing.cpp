// The phone panel: preparing the images and font, and painting the whole panel.
#include <QPainter>

#include "CKanoraView.h"
#include "Cp932.h"
#include "PanelPainting.h"
#include "SongTextLayout.h"

namespace {

const QColor kDarkBevel(100, 100, 100);
const QColor kWhite(255, 255, 255);
const QColor kCyan(0, 255, 255);

// A pen line from (x1, y1) to (x2, y2), horizontal or vertical, the end point itself
// not drawn. A 2-pixel pen covers the line and the row or column before it.
void Line(QPainter& dc, int x1, int y1, int x2, int y2, int width, const QColor& colour) {
  if (y1 == y2) {
    const int left = std::min(x1, x2 + (x2 < x1 ? 1 : 0)), right = std::max(x1, x2 - (x2 > x1 ? 1 : 0));
    dc.fillRect(QRect(left, y1 - (width - 1), right - left + 1, width), colour);
  } else {
    const int top = std::min(y1, y2 + (y2 < y1 ? 1 : 0)), bottom = std::max(y1, y2 - (y2 > y1 ? 1 : 0));
    dc.fillRect(QRect(x1 - (width - 1), top, width, bottom - top + 1), colour);
  }
}

QString FromCp932(const std::string& bytes) {
  return QString::fromStdString(cp932::ToUtf8(bytes));
}

const char* TypeLabelUtf8(int phoneType) {
  switch (phoneType) {
    case 0: return "タイプ：ドレミ";
    case 1: return "タイプ：P206";
    case 2: return "タイプ：P207";
    case 3: return "タイプ：T";
    default: return nullptr;
  }
}

void Emboss(QPainter& dc, int x, int y, const QString& text, int dxFirst, int dyFirst,
            int dxSecond, int dySecond) {
  DrawTextAt(dc, x + dxFirst, y + dyFirst, text, SysColorHighlight());
  DrawTextAt(dc, x + dxSecond, y + dySecond, text, SysColorShadow());
  DrawTextAt(dc, x, y, text, SysColorFace());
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
  dc.setRenderHint(QPainter::Antialiasing, false);
  dc.setRenderHint(QPainter::TextAntialiasing, true);

  // Body, outlined in black along the top and left edges.
  dc.fillRect(QRect(0, 0, 320, 480), SysColorFace());
  dc.fillRect(QRect(0, 0, 320, 1), Qt::black);
  dc.fillRect(QRect(0, 0, 1, 480), Qt::black);
  // Display.
  dc.fillRect(QRect(10, 30, 210, 140), Qt::black);

  // Bevels: an etched body outline, a sunken display edge, a raised keypad panel and
  // an etched groove under the transport buttons.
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

  // Pads, always drawn up here.
  for (int p = 0; p < 9; ++p) {
    const PadCorner c = NotePadCorner(p);
    dc.drawImage(QPoint(c.x, c.y), m_bitmaps[kPadUp]);
  }
  dc.drawImage(QPoint(kClearPadCorner.x, kClearPadCorner.y), m_bitmaps[kClearUp]);
  dc.drawImage(QPoint(kSharpPadCorner.x, kSharpPadCorner.y), m_bitmaps[kPadUp]);

  // Transport buttons by state.
  auto button = [&](const ViewRect& r, int state, PanelImage pressed, PanelImage held,
                    PanelImage up) {
    const PanelImage image = state == ButtonPressed ? pressed : state == ButtonHeld ? held : up;
    dc.drawImage(QPoint(r.left, r.top), m_bitmaps[image]);
  };
  button(g_transport.rcRecordButton, m_nRecordButton, kRecordPressed, kPlayHeld, kRecordUp);
  button(g_transport.rcStopButton, m_nStopButton, kStopPressed, kStopUp, kStopUp);
  button(g_transport.rcPlayButton, m_nPlayButton, kPlayPressed, kPlayHeld, kPlayUp);
  button(g_transport.rcMetronomeButton, m_nMetronomeButton, kMetronomePressed, kMetronomeHeld,
         kMetronomeUp);

  // Embossed labels.
  dc.setFont(m_font);
  Emboss(dc, 55, 375, QStringLiteral("Clear"), -1, -1, 1, 1);
  Emboss(dc, 65, 14, QStringLiteral("K A N O R A"), 0, -1, 0, 1);
  if (m_keysBuilt) {
    for (int i = 0; i < 10; ++i) {
      const PadCorner c = i < 9 ? NotePadCorner(i) : kSharpPadCorner;
      Emboss(dc, c.x + 11, c.y + 11, FromCp932(m_keys[i].label), -1, -1, 1, 1);
    }
  }

  // The display: melody text, title, phone type and counter, cyan on black.
  if (!m_strSongText.empty()) {
    for (const TextLine& line : LayoutSongText(m_strSongText))
      DrawTextOpaque(dc, 15, line.y, FromCp932(line.bytes), kCyan, Qt::black);
  }
  DrawTextOpaque(dc, 15, 40, FromCp932(Cp932Prefix(m_strSongTitle, 48)), kCyan, Qt::black);
  if (const char* label = TypeLabelUtf8(m_nPhoneType))
    DrawTextOpaque(dc, 15, 55, QString::fromUtf8(label), kCyan, Qt::black);
  DrawCounterOn(dc);
}

#pragma once
// What the panel is drawn with: the fourteen images of pads and buttons, the label font,
// the button colours and the writing of text. Shared by the full paint (Drawing.cpp) and
// the direct draws of a pad and the counter; where things go is PanelLayout.h's.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <array>

#include "view/PanelLayout.h"

/// Indexes of the panel images.
enum PanelImage : int {
  kPadDown = 0, kPadUp, kClearDown, kClearUp,
  kPlayPressed, kPlayUp, kPlayHeld, kRecordPressed, kRecordUp,
  kStopPressed, kStopUp, kMetronomePressed, kMetronomeUp, kMetronomeHeld,
  kPanelImageCount
};

/// A layout rectangle as Qt takes it.
inline QRect QRectOf(const ViewRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// The classic system colours of buttons.
inline QColor SysColorFace() { return QColor(192, 192, 192); }       // COLOR_BTNFACE
inline QColor SysColorShadow() { return QColor(128, 128, 128); }     // COLOR_BTNSHADOW
inline QColor SysColorHighlight() { return QColor(255, 255, 255); }  // COLOR_BTNHIGHLIGHT

/// The label font: a proportional Japanese Gothic face of 12-pixel cell height.
QFont MakePanelFont();

/// Writes text with its cell's top left corner at (x, y), transparent background.
void DrawTextAt(QPainter& dc, int x, int y, const QString& text, const QColor& color);

/// Writes text with its cell's top left corner at (x, y) on an opaque background band.
void DrawTextOpaque(QPainter& dc, int x, int y, const QString& text, const QColor& color,
                    const QColor& background);

/// A pad's label (or "Clear"), embossed on the pad whose top left corner is given: the
/// text three times, the face colour last. Raised, the highlight lies up-left and the
/// shadow down-right; sunken, the other way round.
void EmbossPadLabel(QPainter& dc, ViewPoint corner, const QString& text, bool sunken);

/// The fourteen panel images, drawn for the given device pixel ratio so that they stay
/// crisp on high-density screens. Index by PanelImage.
std::array<QImage, kPanelImageCount> MakePanelImages(qreal devicePixelRatio);

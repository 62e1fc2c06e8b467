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
  // Held down and lit while what they stand for runs: recording, playback, the
  // metronome alone.
  kRecordLit, kPlayLit, kMetronomeLit,
  kPanelImageCount
};

/// A layout rectangle as Qt takes it.
inline QRect QRectOf(const ViewRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// The grey, shadow and highlight the panel's buttons and frames are drawn in.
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

/// One line of the display at (x, y), kept left of `right`. A line that fits is written
/// as DrawTextAt writes it. A wider one is written narrower, down to a limit; what still
/// does not fit is cut off and the line ends in "…". `more`: text follows that the
/// display cannot show, and the line ends in "…" whatever its width.
void DrawDisplayLine(QPainter& dc, int x, int y, int right, const QString& text, bool more,
                     const QColor& color);

/// A pad's label (or "Clear"), embossed on the pad whose top left corner is given: the
/// text three times, the face colour last. Raised, the highlight lies up-left and the
/// shadow down-right; sunken, the other way round.
void EmbossPadLabel(QPainter& dc, ViewPoint corner, const QString& text, bool sunken);

/// A pad's label printed dark on the pad, with a light edge below and to the right, so
/// that it reads at a glance; sunken, it sits one pixel lower and to the right.
void PrintPadLabel(QPainter& dc, ViewPoint corner, const QString& text, bool sunken);

/// The colour of a printed pad label.
inline QColor PrintedLabelInk() { return QColor(0, 0, 0); }

/// The panel images: the fourteen of pads and buttons and the lit buttons, drawn for the given device pixel ratio so that they stay
/// crisp on high-density screens. Index by PanelImage.
std::array<QImage, kPanelImageCount> MakePanelImages(qreal devicePixelRatio);

#pragma once
// Drawing helpers shared by the panel's full paint and its direct draws (pads, counter).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <array>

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

/// The fourteen panel images, drawn for the given device pixel ratio so that they stay
/// crisp on high-density screens. Index by PanelImage.
std::array<QImage, 14> MakePanelImages(qreal devicePixelRatio);

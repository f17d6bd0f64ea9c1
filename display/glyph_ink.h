#pragma once

// How text is drawn for the panel picture, by the clock and by text=: glyphs
// without smoothing, then every dot black or white.

#include <QColor>
#include <QFont>
#include <QPainter>

namespace display {

// Sets painter to draw glyphs in font, black and unsmoothed. The text runs
// left to right in every locale, so that a right-to-left designator keeps the
// place its format gives it rather than turning the whole line around.
inline void SetUpForGlyphs(QPainter& painter, const QFont& font) {
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setLayoutDirection(Qt::LeftToRight);
  painter.setFont(font);
  painter.setPen(Qt::black);
}

// Whether a dot that glyphs were drawn on is lit: thresholded, so that the
// picture never takes a grey dot whatever the font engine does.
inline bool IsInk(QRgb dot) { return qGray(dot) < 128; }

}  // namespace display

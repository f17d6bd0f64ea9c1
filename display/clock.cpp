/*
 * Builds the clock's font from the application font and the screen's density, then draws a time
 * string into a separate white box without smoothing. Every dot of that box is forced to black or
 * white before the box is copied into the panel picture at the clock corner. ClockFace keeps the
 * font and time format read once. ClockTick formats the current time with it, draws it and sends
 * the frame.
 */
#include "display/clock.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <utility>

#include "display/glyph_ink.h"
#include "display/picture_transfer.h"

namespace display {
namespace {

constexpr qreal kClockPoints = 18;
constexpr qreal kPointsPerInch = 72;
constexpr qreal kFallbackDotsPerInch = 96;

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace

int ClockPixelSize(qreal logicalDotsPerInch) {
  // At 100 logical dots per inch: 18 × 100 / 72 = 25 pixels; a half is rounded away from zero.
  return static_cast<int>(std::lround(kClockPoints * logicalDotsPerInch / kPointsPerInch));
}

QFont ClockFont(const QFont& base, qreal logicalDotsPerInch) {
  // A new font from the family alone, so no point size or style set on base competes with the
  // pixel size.
  QFont font(base.family());
  font.setPixelSize(ClockPixelSize(logicalDotsPerInch));
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void DrawClockText(QImage& picture, const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(text);
  const int height = metrics.ascent() + metrics.descent();
  // Empty text has no advance; then nothing is drawn and picture keeps every dot.
  if (width <= 0 || height <= 0) return;

  // The glyphs are rendered on their own, from the box's corner, then forced
  // to pure black or white.
  QImage box(width, height, QImage::Format_RGB32);
  box.fill(kWhite);
  {
    QPainter painter(&box);
    SetUpForGlyphs(painter, font);
    // The baseline sits at the ascent, so the tallest glyphs begin on the box's top row.
    painter.drawText(0, metrics.ascent(), text);
  }
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(box.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = IsInk(line[x]) ? kBlack : kWhite;
  }

  QPainter painter(&picture);
  // Source mode replaces the picture's dots with the box's, so earlier digits under the box are
  // wiped rather than blended.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(kClockLeft, kClockTop, box);
}

ClockFace::ClockFace(const QFont& font, TimeFormatSettings format)
    : font_(font), format_(std::move(format)) {}

ClockFace ClockFace::FromSystem() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the size is taken at 96 dots per inch, giving 24 pixels.
  const qreal dotsPerInch = screen != nullptr ? screen->logicalDotsPerInch() : kFallbackDotsPerInch;
  return {ClockFont(QGuiApplication::font(), dotsPerInch), TimeFormatOf(QLocale::system())};
}

void ClockFace::ReadLocale() { format_ = TimeFormatOf(QLocale::system()); }

}  // namespace display

void ClockTick(QImage& picture, const display::ClockFace& face) {
  display::DrawClockText(picture, face.Text(QTime::currentTime()), face.Font());
  SendFrame(picture);
}

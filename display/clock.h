#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QTime>

#include "display/time_format.h"

namespace display {

// The clock text's top-left corner in the panel picture.
inline constexpr int kClockLeft = 4;
inline constexpr int kClockTop = 20;

// The em height in whole pixels of 18 points at the given logical pixels per
// inch, rounded to the nearest: 24 at 96, 30 at 120, 36 at 144.
int ClockPixelSize(qreal logicalDotsPerInch);

// The clock's font: base's family in the regular style (not bold, italic,
// underlined or struck out) at ClockPixelSize, drawn without anti-aliasing.
QFont ClockFont(const QFont& base, qreal logicalDotsPerInch);

// Draws text into picture with the top-left corner of its box at (4, 20): the
// box, as wide as the text's advance and as high as the font's ascent plus
// descent, becomes white with the glyph dots black; every dot it touches ends
// pure black or pure white; dots outside the box keep what they had; what
// falls outside the picture is lost.
void DrawClockText(QImage& picture, const QString& text, const QFont& font);

// What the clock reads once at start and keeps: its font and the locale's time
// format, which ReadLocale refreshes when the locale changes.
class ClockFace {
 public:
  ClockFace(const QFont& font, TimeFormatSettings format);

  // The application's default font at 18 points for the primary screen's
  // logical pixels per inch (96 if there is no screen), and the time format of
  // QLocale::system(). Needs a QGuiApplication.
  static ClockFace FromSystem();

  // Reads the time format of QLocale::system() again.
  void ReadLocale();

  [[nodiscard]] QString Text(QTime time) const { return FormatLongTime(format_, time); }
  [[nodiscard]] const QFont& Font() const { return font_; }
  [[nodiscard]] const TimeFormatSettings& Format() const { return format_; }

 private:
  QFont font_;
  TimeFormatSettings format_;
};

}  // namespace display

// One tick of the clock: the current local time of day in face's format drawn
// into picture at (4, 20), then SendFrame(picture).
void ClockTick(QImage& picture, const display::ClockFace& face);

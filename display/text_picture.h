#pragma once

#include <QImage>
#include <QString>

namespace display {

// How a text is drawn: its face, size and place in the picture.
struct TextStyle {
  QString family{};  // an installed font family; empty for the built-in pixel font
  int size = 0;      // pixels, the line's height; 0 for the face's own (8, or 11 installed)
  int x = 0;         // the left edge of the first character
  int y = 0;         // the top of the first line

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct DrawnText {
  QImage picture;    // 102 × 65, every dot pure black (lit) or pure white
  bool cut = false;  // some lit dot of the text fell outside the picture
};

// The text drawn into a blank panel picture, a line for each '\n'. The
// built-in pixel font has cells of 6 × 8 dots (17 columns by 8 lines at
// size 8) and is drawn at a whole multiple of that, size / 8, at least 1;
// an installed font is drawn without smoothing or fallback fonts and then
// thresholded. A character a font lacks is drawn as its replacement box.
DrawnText DrawText(const QString& text, const TextStyle& style);

// The family Qt would draw in place of family where no installed font has
// it; empty when one has. Needs a QGuiApplication.
QString MissingFontFallback(const QString& family);

}  // namespace display

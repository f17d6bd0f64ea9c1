/*
 * Draws text into a blank 102 × 65 picture of pure black and white dots, either from the built-in
 * pixel font's glyph rows, dot by dot, or by painting an installed font onto a larger canvas and
 * keeping the dots IsInk accepts. Either way, any lit dot landing outside the picture sets cut.
 * DrawText chooses the path by whether a family is given.
 */
#include "display/text_picture.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QStringList>
#include <algorithm>

#include "display/geometry.h"
#include "display/glyph_ink.h"
#include "display/pixel_font.h"

namespace display {
namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// An installed font's size where none is given: the height of the window's
// own text.
constexpr int kInstalledSize = 11;

QImage BlankPicture() {
  QImage picture(kPictureColumns, kPictureRows, QImage::Format_RGB32);
  picture.fill(kWhite);
  return picture;
}

DrawnText DrawPixelText(const QString& text, const TextStyle& style) {
  DrawnText drawn{BlankPicture()};
  const QRect inside = drawn.picture.rect();
  // Size rounds down to a whole multiple of the 8-row cell: 20 gives scale 2, 5 gives scale 1, and
  // 0 counts as 8.
  const int scale = std::max(1, (style.size == 0 ? kCellRows : style.size) / kCellRows);
  int left = style.x;
  int top = style.y;
  for (const char32_t character : text.toUcs4()) {
    if (character == U'\n') {
      left = style.x;
      top += kCellRows * scale;
      continue;
    }
    const GlyphRows& glyph = PixelGlyph(character);
    for (int row = 0; row < kCellRows; ++row) {
      // Only the left five columns hold glyph dots; the sixth, the gap, is covered by advancing a
      // whole cell.
      for (int column = 0; column < kCellColumns - 1; ++column) {
        if (glyph[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] != '#') {
          continue;
        }
        const QRect dot(left + column * scale, top + row * scale, scale, scale);
        // A dot partly outside marks cut and still draws the part of it that falls inside.
        if (!inside.contains(dot)) drawn.cut = true;
        for (int y = dot.top(); y <= dot.bottom(); ++y) {
          for (int x = dot.left(); x <= dot.right(); ++x) {
            if (inside.contains(x, y)) drawn.picture.setPixel(x, y, kBlack);
          }
        }
      }
    }
    left += kCellColumns * scale;
  }
  return drawn;
}

QFont InstalledFont(const TextStyle& style) {
  QFont font(style.family);
  font.setPixelSize(style.size == 0 ? kInstalledSize : style.size);
  // No smoothing to threshold away, and no other font's glyphs: a character
  // the font lacks shows as its own replacement box.
  font.setStyleStrategy(
      static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::NoFontMerging));
  return font;
}

DrawnText DrawFontText(const QString& text, const TextStyle& style) {
  const QFont font = InstalledFont(style);
  const QFontMetrics metrics(font);
  const QStringList lines = text.split(QChar('\n'));
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const int lineHeight = metrics.lineSpacing();
  // The canvas holds the picture and the whole text with room for glyphs
  // that overhang their advance, so that what falls outside shows as cut.
  const QRect picture(0, 0, kPictureColumns, kPictureRows);
  const int overhang = metrics.height();
  const QRect textBox(style.x, style.y, width, lineHeight * static_cast<int>(lines.size()));
  // With x at −5 and an overhang of 12, the canvas starts 17 columns left of the picture, so
  // translating by −canvas.topLeft() puts picture column 0 at image column 17.
  const QRect canvas = picture.united(textBox.adjusted(-overhang, -overhang, overhang, overhang));
  QImage image(canvas.size(), QImage::Format_RGB32);
  image.fill(kWhite);
  {
    QPainter painter(&image);
    SetUpForGlyphs(painter, font);
    painter.translate(-canvas.topLeft());
    // drawText places text by its baseline, so adding the ascent puts the top of the first line at
    // style.y.
    int baseline = style.y + metrics.ascent();
    for (const QString& line : lines) {
      painter.drawText(style.x, baseline, line);
      baseline += lineHeight;
    }
  }
  DrawnText drawn{BlankPicture()};
  // Where the picture sits in the canvas; ink anywhere else is text the picture cannot show.
  const QRect inside = picture.translated(-canvas.topLeft());
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (!IsInk(line[x])) continue;
      if (inside.contains(x, y)) {
        drawn.picture.setPixel(x - inside.left(), y - inside.top(), kBlack);
      } else {
        drawn.cut = true;
      }
    }
  }
  return drawn;
}

}  // namespace

DrawnText DrawText(const QString& text, const TextStyle& style) {
  return style.family.isEmpty() ? DrawPixelText(text, style) : DrawFontText(text, style);
}

QString MissingFontFallback(const QString& family) {
  // A case-insensitive match counts as installed; otherwise QFontInfo reports the family Qt
  // matched to the request.
  if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return {};
  return QFontInfo(QFont(family)).family();
}

}  // namespace display

// Texts drawn into a blank panel picture: the built-in pixel font and the
// installed fonts.

#include "display/text_picture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include "display/pixel_font.h"

namespace {

using display::DrawText;
using display::TextStyle;

bool Lit(const QImage& picture, int x, int y) { return picture.pixel(x, y) == 0xFF000000; }

int LitCount(const QImage& picture, const QRect& area) {
  int lit = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) lit += Lit(picture, x, y) ? 1 : 0;
  }
  return lit;
}

// Every dot pure black or pure white, as the picture transfer reads them.
void ExpectOnlyBlackAndWhite(const QImage& picture) {
  ASSERT_EQ(picture.size(), QSize(102, 65));
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb dot = picture.pixel(x, y);
      ASSERT_TRUE(dot == 0xFF000000 || dot == 0xFFFFFFFF) << x << "," << y;
    }
  }
}

// The cell of a character drawn at (left, top) shows its glyph, scale dots a
// glyph dot, and its gap column stays white.
void ExpectGlyphAt(const QImage& picture, char32_t character, int left, int top, int scale = 1) {
  const display::GlyphRows& glyph = display::PixelGlyph(character);
  for (int row = 0; row < display::kCellRows * scale; ++row) {
    for (int column = 0; column < display::kCellColumns * scale; ++column) {
      const auto glyphColumn = static_cast<std::size_t>(column / scale);
      const bool expected =
          glyphColumn < 5 && glyph[static_cast<std::size_t>(row / scale)][glyphColumn] == '#';
      ASSERT_EQ(Lit(picture, left + column, top + row), expected)
          << static_cast<unsigned>(character) << " at " << column << "," << row;
    }
  }
}

TEST(TextPictureTest, PixelFontFillsSeventeenColumnsByEightLinesAndCutsWhatIsBeyond) {
  const QString line = QStringLiteral("ABCDEFGHIJKLMNOPQ");  // 17 × 6 = 102 dots
  QString text;
  for (int i = 0; i < 8; ++i) text += (i > 0 ? QStringLiteral("\n") : QString()) + line;
  const display::DrawnText full = DrawText(text, {});
  ExpectOnlyBlackAndWhite(full.picture);
  EXPECT_FALSE(full.cut);
  for (int i = 0; i < 17; ++i) ExpectGlyphAt(full.picture, line[i].unicode(), 6 * i, 0);
  ExpectGlyphAt(full.picture, U'Q', 96, 56);
  EXPECT_EQ(LitCount(full.picture, QRect(0, 64, 102, 1)), 0);  // row 64 left white

  const struct {
    const char* what;
    QString text;
    TextStyle style;
  } cuts[] = {
      {"an 18th column", line + QStringLiteral("R"), {}},
      {"a 9th line", text + QStringLiteral("\nZ"), {}},
      {"a start too far right", QStringLiteral("AB"), {.x = 92}},
      {"a start too low", QStringLiteral("A"), {.y = 60}},
      {"doubled past the edge", QStringLiteral("ABCDEFGHI"), {.size = 16}},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.what);
    const display::DrawnText drawn = DrawText(c.text, c.style);
    EXPECT_TRUE(drawn.cut);
    ExpectOnlyBlackAndWhite(drawn.picture);
  }
  // Blanks beyond the edge light nothing, so nothing is cut.
  EXPECT_FALSE(DrawText(line + QStringLiteral("   "), {}).cut);
}

TEST(TextPictureTest, PixelFontTakesPlaceSizeNewLinesAndShowsABoxForWhatItLacks) {
  const display::DrawnText placed = DrawText(QStringLiteral("a\né"), {.x = 10, .y = 20});
  ExpectGlyphAt(placed.picture, U'a', 10, 20);
  ExpectGlyphAt(placed.picture, U'é', 10, 28);
  EXPECT_EQ(LitCount(placed.picture, QRect(0, 0, 102, 20)), 0);
  EXPECT_EQ(LitCount(placed.picture, QRect(0, 0, 10, 65)), 0);

  // size=16 and 23 are twice the cell; 7 is still the font's own size.
  for (const int size : {16, 23}) {
    ExpectGlyphAt(DrawText(QStringLiteral("g"), {.size = size}).picture, U'g', 0, 0, 2);
  }
  ExpectGlyphAt(DrawText(QStringLiteral("g"), {.size = 7}).picture, U'g', 0, 0);

  // Printable ASCII all drawn, and distinct from the box; a character the font
  // lacks is the box.
  const display::GlyphRows& box = display::PixelGlyph(U'\u263A');
  for (char32_t c = 0x21; c < 0x7F; ++c)
    EXPECT_NE(display::PixelGlyph(c), box) << static_cast<unsigned>(c);
  EXPECT_EQ(display::PixelGlyph(U'Ā'), box);
  ExpectGlyphAt(DrawText(QStringLiteral("\u263A"), {}).picture, U'\u263A', 0, 0);
  EXPECT_GT(LitCount(DrawText(QStringLiteral("\u263A"), {}).picture, QRect(0, 0, 6, 8)), 10);
}

TEST(TextPictureTest, InstalledFontsAreThresholdedPlacedAndCut) {
  const TextStyle sans{.family = QStringLiteral("DejaVu Sans"), .size = 20, .x = 5, .y = 10};
  const display::DrawnText drawn = DrawText(QStringLiteral("Hg"), sans);
  ExpectOnlyBlackAndWhite(drawn.picture);
  EXPECT_FALSE(drawn.cut);
  EXPECT_GT(LitCount(drawn.picture, QRect(5, 10, 40, 25)), 40);
  EXPECT_EQ(LitCount(drawn.picture, QRect(0, 0, 102, 10)), 0);
  EXPECT_EQ(LitCount(drawn.picture, QRect(0, 0, 5, 65)), 0);

  // Two lines: the second below the first.
  const display::DrawnText two = DrawText(QStringLiteral("H\nH"), sans);
  EXPECT_GT(LitCount(two.picture, QRect(0, 36, 102, 29)), 20);

  EXPECT_TRUE(DrawText(QStringLiteral("A long line of text"), sans).cut);
  TextStyle low = sans;
  low.y = 60;
  EXPECT_TRUE(DrawText(QStringLiteral("H"), low).cut);
  // A bigger size draws more dots.
  TextStyle big = sans;
  big.size = 40;
  EXPECT_GT(LitCount(DrawText(QStringLiteral("H"), big).picture, QRect(0, 0, 102, 65)),
            LitCount(DrawText(QStringLiteral("H"), sans).picture, QRect(0, 0, 102, 65)));
}

// No other font stands in: two characters Liberation Sans lacks are both its
// replacement box, where two it has differ.
TEST(TextPictureTest, WhatAnInstalledFontLacksIsItsReplacementBox) {
  const TextStyle liberation{.family = QStringLiteral("Liberation Sans"), .size = 20};
  const QImage lacked = DrawText(QStringLiteral("\U0001F600"), liberation).picture;
  EXPECT_GT(LitCount(lacked, lacked.rect()), 10);
  EXPECT_EQ(DrawText(QStringLiteral("\U0001F601"), liberation).picture, lacked);
  EXPECT_NE(DrawText(QStringLiteral("A"), liberation).picture,
            DrawText(QStringLiteral("B"), liberation).picture);
}

TEST(TextPictureTest, AMissingFontNamesWhatQtWouldDrawInstead) {
  EXPECT_EQ(display::MissingFontFallback(QStringLiteral("DejaVu Sans")), QString());
  EXPECT_EQ(display::MissingFontFallback(QStringLiteral("dejavu sans")), QString());
  const QString fallback = display::MissingFontFallback(QStringLiteral("No Such Font 4711"));
  EXPECT_FALSE(fallback.isEmpty());
  EXPECT_NE(fallback, QStringLiteral("No Such Font 4711"));
}

}  // namespace

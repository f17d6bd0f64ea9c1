#include "display/clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QScreen>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "display/picture_transfer.h"
#include "display/time_format.h"
#include "portio/installed_backend.h"
#include "tests/support/recording_backend.h"
#include "tests/support/wire_decoder.h"

// Clock texts in failure messages as text, not as UTF-16 code units.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using display::BuiltinPicture;
using display::ClockFace;
using display::ClockFont;
using display::ClockPixelSize;
using display::DrawClockText;
using display::FormatLongTime;
using display::kClockLeft;
using display::kClockTop;
using display::ReadTimeFormat;
using display::TimeFormatOf;
using display::TimeFormatSettings;
using test_support::Command;
using test_support::Data;
using test_support::LinkEvent;

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

TimeFormatSettings TwentyFour(bool leadingZero, QString separator = QStringLiteral(":")) {
  TimeFormatSettings s;
  s.leadingZero = leadingZero;
  s.separator = std::move(separator);
  return s;
}

TimeFormatSettings Twelve(bool leadingZero, bool designatorBefore, QString morning = "AM",
                          QString afternoon = "PM") {
  TimeFormatSettings s;
  s.leadingZero = leadingZero;
  s.twentyFourHour = false;
  s.designatorBefore = designatorBefore;
  s.morning = std::move(morning);
  s.afternoon = std::move(afternoon);
  return s;
}

TEST(TimeFormatTest, Rules) {
  struct Case {
    TimeFormatSettings settings;
    QTime time;
    QString text;
  };
  const Case table[] = {
      {TwentyFour(true), QTime(21, 5, 7), "21:05:07"},
      {TwentyFour(true), QTime(9, 5, 7), "09:05:07"},
      {TwentyFour(false), QTime(9, 5, 7), "9:05:07"},
      {TwentyFour(false), QTime(0, 0, 0), "0:00:00"},
      {TwentyFour(true), QTime(0, 0, 0), "00:00:00"},
      {Twelve(false, false), QTime(21, 5, 7), "9:05:07 PM"},
      {Twelve(false, false), QTime(11, 59, 59), "11:59:59 AM"},
      {Twelve(false, false), QTime(0, 30, 0), "12:30:00 AM"},
      {Twelve(false, false), QTime(12, 0, 0), "12:00:00 PM"},
      {Twelve(true, false), QTime(13, 1, 2), "01:01:02 PM"},
      {Twelve(true, true), QTime(9, 5, 7), "AM 09:05:07"},
      {Twelve(false, true, "a.m.", "p.m."), QTime(23, 0, 0), "p.m. 11:00:00"},
      {TwentyFour(true, ""), QTime(21, 5, 7), "210507"},
      {TwentyFour(true, "."), QTime(21, 5, 7), "21.05.07"},
      {TwentyFour(true, " h "), QTime(21, 5, 7), "21:05:07"},
      {TwentyFour(true), QTime(21, 5, 7, 999), "21:05:07"},
      {Twelve(false, false), QTime(23, 59, 59, 999), "11:59:59 PM"},
  };
  for (const Case& c : table) {
    EXPECT_EQ(FormatLongTime(c.settings, c.time), c.text) << c.time.toString().toStdString();
  }
}

TEST(TimeFormatTest, SettingsReadFromLocalesRealFormats) {
  // The separator is the literal that stands both between the hour and the
  // minutes and between the minutes and the seconds; a suffix after each field
  // ("時", "분", " h ") is none, and ":" stands in.
  struct Case {
    const char* locale;
    const char* format;  // Qt's long time format for the locale, as the table was checked against
    QTime time;
    QString text;
  };
  const Case table[] = {
      {"C", "HH:mm:ss t", QTime(9, 5, 7), "09:05:07"},
      {"en_US", "h:mm:ss AP t", QTime(21, 5, 7), "9:05:07 PM"},
      {"en_US", "h:mm:ss AP t", QTime(0, 5, 7), "12:05:07 AM"},
      {"de_DE", "HH:mm:ss t", QTime(9, 5, 7), "09:05:07"},
      {"fi_FI", "H.mm.ss t", QTime(9, 5, 7), "9.05.07"},
      {"fr_CA", "HH 'h' mm 'min' ss 's' t", QTime(21, 5, 7), "21:05:07"},
      {"ko_KR", "AP h시 m분 s초 t", QTime(21, 5, 7), "오후 9:05:07"},
      {"ja_JP", "H時mm分ss秒 t", QTime(21, 5, 7), "21:05:07"},
      {"ja_JP", "H時mm分ss秒 t", QTime(9, 5, 7), "9:05:07"},
      {"ar_EG", "h:mm:ss AP t", QTime(21, 5, 7), "9:05:07 م"},
      {"ar_EG", "h:mm:ss AP t", QTime(9, 5, 7), "9:05:07 ص"},
      {"zh_CN", "t HH:mm:ss", QTime(21, 5, 7), "21:05:07"},
      {"he_IL", "H:mm:ss t", QTime(9, 5, 7), "9:05:07"},
  };
  for (const Case& c : table) {
    const QLocale locale(QString::fromLatin1(c.locale));
    ASSERT_EQ(locale.timeFormat(QLocale::LongFormat), QString::fromUtf8(c.format)) << c.locale;
    EXPECT_EQ(FormatLongTime(TimeFormatOf(locale), c.time), c.text) << c.locale;
  }
}

TEST(TimeFormatTest, SeparatorOnlyWhereItStandsBetweenAllThreeFields) {
  const struct {
    const char* format;
    QString separator;
  } table[] = {
      {"HH:mm:ss", ":"},          {"H.mm.ss", "."}, {"HHmmss", ""},
      {"H.mm:ss", ":"},           {"H:mm", ":"},    {"H'h'mm'h'ss", "h"},
      {"H' h 'mm' h 'ss", " h "},
  };
  for (const auto& c : table) {
    EXPECT_EQ(ReadTimeFormat(QString::fromLatin1(c.format), "AM", "PM").separator, c.separator)
        << c.format;
  }
}

TEST(ClockFontTest, EighteenPointsRegularWithoutAntialiasing) {
  for (const auto& [dpi, pixels] :
       {std::pair{96.0, 24}, {120.0, 30}, {144.0, 36}, {72.0, 18}, {97.0, 24}, {98.0, 25}}) {
    EXPECT_EQ(ClockPixelSize(dpi), pixels) << dpi;
  }
  QFont base(QStringLiteral("DejaVu Sans"), 9, QFont::Bold, true);
  base.setUnderline(true);
  base.setStrikeOut(true);
  const QFont font = ClockFont(base, 120);
  EXPECT_EQ(font.family(), base.family());
  EXPECT_EQ(font.pixelSize(), 30);
  EXPECT_EQ(font.weight(), QFont::Normal);
  EXPECT_FALSE(font.italic());
  EXPECT_FALSE(font.underline());
  EXPECT_FALSE(font.strikeOut());
  EXPECT_EQ(font.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
}

TEST(ClockFaceTest, ReadsScreenFontAndLocale) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const ClockFace system = ClockFace::FromSystem();
  EXPECT_EQ(system.Font().pixelSize(), ClockPixelSize(screen->logicalDotsPerInch()));
  EXPECT_EQ(system.Font().family(), QGuiApplication::font().family());
  EXPECT_EQ(system.Format(), TimeFormatOf(QLocale::system()));
}

class ClockDrawingTest : public ::testing::Test {
 protected:
  static QImage Filled(int columns, int rows, QRgb colour) {
    QImage picture(columns, rows, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
  }

  // The box the text covers, from the font's own measures.
  [[nodiscard]] QRect Box(const QString& text) const {
    const QFontMetrics metrics(font);
    return {kClockLeft, kClockTop, metrics.horizontalAdvance(text),
            metrics.ascent() + metrics.descent()};
  }

  static bool OnlyBlackAndWhite(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (picture.pixel(x, y) != kBlack && picture.pixel(x, y) != kWhite) return false;
      }
    }
    return true;
  }

  // Whether a and b agree on every dot of area (clipped to both).
  static bool SameIn(const QImage& a, const QImage& b, const QRect& area) {
    const QRect r = area & a.rect() & b.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        if (a.pixel(x, y) != b.pixel(x, y)) return false;
      }
    }
    return true;
  }

  // 18 pixels, so that a whole clock text fits between column 4 and column 101.
  QFont font = ClockFont(QFont(QStringLiteral("DejaVu Sans")), 72);
};

TEST_F(ClockDrawingTest, OpaqueBoxOfBlackGlyphsOnWhiteAndNothingElseTouched) {
  const QString text = QStringLiteral("10:08:09");
  const QRect box = Box(text);
  ASSERT_LE(box.right(), 101);  // the whole box inside the picture

  const QImage blackBefore = Filled(102, 65, kBlack);
  QImage onBlack = blackBefore;
  DrawClockText(onBlack, text, font);
  QImage onWhite = Filled(102, 65, kWhite);
  DrawClockText(onWhite, text, font);

  EXPECT_TRUE(OnlyBlackAndWhite(onBlack));
  // Opaque: what lay under the box does not show through.
  EXPECT_TRUE(SameIn(onBlack, onWhite, box));
  // The dots outside the box keep their colour: left of column 4, above row
  // 20, right of the box and below it.
  EXPECT_TRUE(SameIn(onBlack, blackBefore, QRect(0, 0, 102, kClockTop)));
  EXPECT_TRUE(SameIn(onBlack, blackBefore, QRect(0, 0, kClockLeft, 65)));
  EXPECT_TRUE(SameIn(onBlack, blackBefore, QRect(box.right() + 1, 0, 102, 65)));
  EXPECT_TRUE(SameIn(onBlack, blackBefore, QRect(0, box.bottom() + 1, 102, 65)));

  // Inside the box: white ground with black glyphs, reaching its edges.
  int black = 0;
  int white = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x)
      (onBlack.pixel(x, y) == kBlack ? black : white)++;
  }
  EXPECT_GT(black, 50);
  EXPECT_GT(white, black);
  auto whiteSomewhereIn = [&](const QRect& line) { return !SameIn(onBlack, blackBefore, line); };
  EXPECT_TRUE(whiteSomewhereIn(QRect(box.left(), box.top(), box.width(), 1)));
  EXPECT_TRUE(whiteSomewhereIn(QRect(box.left(), box.bottom(), box.width(), 1)));
  EXPECT_TRUE(whiteSomewhereIn(QRect(box.left(), box.top(), 1, box.height())));
  EXPECT_TRUE(whiteSomewhereIn(QRect(box.right(), box.top(), 1, box.height())));
}

TEST_F(ClockDrawingTest, NarrowerTextLeavesTheWiderOnesRightHandColumns) {
  const QString wider = QStringLiteral("12:58:58");
  const QString narrower = QStringLiteral("1:00:00");
  const QRect wideBox = Box(wider);
  const QRect narrowBox = Box(narrower);
  ASSERT_LT(narrowBox.right(), wideBox.right());

  QImage picture = BuiltinPicture();
  DrawClockText(picture, wider, font);
  const QImage afterWider = picture;
  DrawClockText(picture, narrower, font);

  const QRect leftOver(narrowBox.right() + 1, wideBox.top(), wideBox.right() - narrowBox.right(),
                       wideBox.height());
  EXPECT_TRUE(SameIn(picture, afterWider, leftOver));
  EXPECT_FALSE(SameIn(picture, afterWider, narrowBox));
  // The left-over columns still hold black dots of the wider text.
  EXPECT_FALSE(SameIn(picture, Filled(102, 65, kWhite), leftOver));
}

TEST_F(ClockDrawingTest, ClippedAtThePicturesEdgesNotSquashed) {
  // Wide and, at 200 dots per inch, tall enough to pass column 101 and row 64.
  const QString text = QStringLiteral("88:88:88 PM");
  for (const qreal dpi : {96.0, 200.0}) {
    SCOPED_TRACE(dpi);
    font = ClockFont(QFont(QStringLiteral("DejaVu Sans")), dpi);
    const QRect box = Box(text);
    ASSERT_GT(box.right(), 101);

    QImage large = Filled(box.right() + 10, box.bottom() + 10, kBlack);
    DrawClockText(large, text, font);
    QImage picture = BuiltinPicture();
    const QImage before = picture;
    DrawClockText(picture, text, font);

    ASSERT_EQ(picture.size(), QSize(102, 65));
    EXPECT_TRUE(OnlyBlackAndWhite(picture));
    EXPECT_TRUE(SameIn(picture, large, box));
    EXPECT_TRUE(SameIn(picture, before, QRect(0, 0, 102, kClockTop)));
    EXPECT_TRUE(SameIn(picture, before, QRect(0, 0, kClockLeft, 65)));
  }
}

TEST_F(ClockDrawingTest, LeftToRightFromTheCornerInRightToLeftLocalesToo) {
  // ar_EG writes the designator after the time; the text starts with the time
  // at the box's left edge whatever direction the application lays out in.
  const QString text =
      FormatLongTime(TimeFormatOf(QLocale(QStringLiteral("ar_EG"))), QTime(21, 5, 7));
  const QString time = QStringLiteral("9:05:07");
  ASSERT_EQ(text, time + QStringLiteral(" م"));
  ASSERT_LE(Box(text).right(), 101);

  QImage timeAlone = Filled(102, 65, kWhite);
  DrawClockText(timeAlone, time, font);
  QImage designatorAlone = Filled(102, 65, kWhite);
  DrawClockText(designatorAlone, QStringLiteral("م"), font);
  const int designatorAt = QFontMetrics(font).horizontalAdvance(time + u' ');
  const QRect designatorBox = Box(QStringLiteral("م"));
  ASSERT_FALSE(SameIn(designatorAlone, Filled(102, 65, kWhite), designatorBox));

  const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction);
    QGuiApplication::setLayoutDirection(direction);
    QImage picture = Filled(102, 65, kWhite);
    DrawClockText(picture, text, font);
    EXPECT_TRUE(SameIn(picture, timeAlone, Box(time)));
    // The designator stands right of the time, as in the format.
    EXPECT_TRUE(SameIn(picture.copy(designatorBox.translated(designatorAt, 0)),
                       designatorAlone.copy(designatorBox), QRect({0, 0}, designatorBox.size())));
  }
  QGuiApplication::setLayoutDirection(before);
}

class ClockTickTest : public ClockDrawingTest {
 protected:
  std::vector<LinkEvent> Record(const std::function<void()>& operation) {
    return test_support::Record(recorder, operation);
  }

  test_support::RecordingBackend recorder;
  portio::ScopedPortBackend installed{recorder};
};

TEST_F(ClockTickTest, TickDrawsTheTimeAndSendsTheFrameWithoutTheZeroByte) {
  const ClockFace face(font, TwentyFour(true));
  const QImage builtin = BuiltinPicture();
  QImage picture = builtin;

  const QTime before = QTime::currentTime();
  const auto tick = Record([&] { ClockTick(picture, face); });
  const QTime after = QTime::currentTime();

  // The picture holds the time of the tick in the face's format.
  auto drawnAt = [&](QTime time) {
    QImage expected = builtin;
    DrawClockText(expected, face.Text(time), font);
    return expected;
  };
  EXPECT_TRUE(picture == drawnAt(before) || picture == drawnAt(after));

  ASSERT_EQ(tick.size(), 818U);
  EXPECT_EQ(tick[0], Command(0x40));
  EXPECT_EQ(tick[1], Command(0x80));
  EXPECT_EQ(recorder.writes.size(), 13906U);
  EXPECT_EQ(Record([&] { SendFrame(picture); }), tick);  // the frame of the changed picture
  EXPECT_NE(Record([&] { SendFrame(builtin); }), tick);

  // "Draw" after the clock ran sends the last clock text, not the built-in picture.
  auto draw = tick;
  draw.push_back(Data(0x00));
  EXPECT_EQ(Record([&] { SendPicture(picture); }), draw);
}

}  // namespace

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "display/builtin_bmp.h"
#include "display/geometry.h"
#include "display/picture_transfer.h"
#include "portio/installed_backend.h"
#include "tests/support/recording_backend.h"
#include "tests/support/wire_decoder.h"

namespace {

using display::BuiltinBmpFile;
using display::BuiltinPicture;
using display::kPictureColumns;
using display::kPictureRows;
using test_support::Command;
using test_support::Data;
using test_support::LinkEvent;

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

std::vector<std::uint8_t> EmbeddedBmpFile() {
  QFile file(QStringLiteral(":/display/builtin.bmp"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

std::uint32_t Read(const std::vector<std::uint8_t>& file, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t{file.at(at + i)} << (8 * i);
  return value;
}

// A dot of the BMP file read straight from its bytes: stored bottom row first,
// 16 bytes a row, column 0 in bit 7, a 0 bit black.
bool FileDotIsBlack(const std::vector<std::uint8_t>& file, int column, int row) {
  const std::size_t byte = 62 + static_cast<std::size_t>(64 - row) * 16 + column / 8;
  return (file.at(byte) & (0x80 >> (column % 8))) == 0;
}

QImage WhitePicture() {
  QImage picture(kPictureColumns, kPictureRows, QImage::Format_RGB32);
  picture.fill(kWhite);
  return picture;
}

class PictureTransferTest : public ::testing::Test {
 protected:
  std::vector<LinkEvent> Run(void (*operation)(const QImage&), const QImage& picture) {
    return test_support::Record(recorder, [&] { operation(picture); });
  }

  // The 816 data bytes of a frame, after checking that the home address comes
  // first and nothing but data bytes follow.
  std::vector<std::uint8_t> Frame(const QImage& picture) {
    const auto events = Run(SendFrame, picture);
    EXPECT_EQ(events.size(), 818U);
    EXPECT_THAT(std::vector(events.begin(), events.begin() + 2),
                ::testing::ElementsAre(Command(0x40), Command(0x80)));
    std::vector<std::uint8_t> frame;
    for (std::size_t i = 2; i < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, test_support::Kind::kData) << "event " << i;
      frame.push_back(events[i].value);
    }
    return frame;
  }

  test_support::RecordingBackend recorder;
  portio::ScopedPortBackend installed{recorder};
};

TEST(BuiltinBmpTest, EmbeddedFileIsTheGeneratorsOutput) {
  EXPECT_EQ(EmbeddedBmpFile(), BuiltinBmpFile());
}

TEST(BuiltinBmpTest, HeaderPaletteAndPadding) {
  const auto file = EmbeddedBmpFile();
  ASSERT_EQ(file.size(), 1102U);
  struct Field {
    std::size_t offset, size;
    std::uint32_t value;
  };
  const Field header[] = {
      {0, 2, 0x4D42},
      {2, 4, 1102},
      {6, 4, 0},
      {10, 4, 62},
      {14, 4, 40},
      {18, 4, 102},
      {22, 4, 65},
      {26, 2, 1},
      {28, 2, 1},
      {30, 4, 0},
      {34, 4, 1040},
      {38, 4, 2834},
      {42, 4, 2834},
      {46, 4, 2},
      {50, 4, 0},
      {54, 4, 0x00000000 /* black */},
      {58, 4, 0x00FFFFFF /* white */},
  };
  for (const Field& f : header) {
    EXPECT_EQ(Read(file, f.offset, f.size), f.value) << "at offset " << f.offset;
  }
  for (std::size_t row = 0; row < 65; ++row) {
    const std::size_t start = 62 + row * 16;
    EXPECT_EQ(file[start + 12] & 0x03, 0) << "stored row " << row;
    EXPECT_EQ(Read(file, start + 13, 3), 0U) << "stored row " << row;
  }
}

TEST(BuiltinPictureTest, DotsAreTheFilesAndOnlyBlackOrWhite) {
  const auto file = EmbeddedBmpFile();
  const QImage picture = BuiltinPicture();
  ASSERT_EQ(picture.size(), QSize(102, 65));
  EXPECT_EQ(picture.format(), QImage::Format_RGB32);
  for (int row = 0; row < 65; ++row) {
    for (int column = 0; column < 102; ++column) {
      const QRgb expected = FileDotIsBlack(file, column, row) ? kBlack : kWhite;
      ASSERT_EQ(picture.pixel(column, row), expected) << column << ", " << row;
    }
  }
}

TEST(BuiltinPictureTest, BorderMarkAndWhiteEdges) {
  const QImage picture = BuiltinPicture();
  auto black = [&](int column, int row) { return picture.pixel(column, row) == kBlack; };
  int markDots = 0;
  for (int row = 0; row < 65; ++row) {
    for (int column = 0; column < 102; ++column) {
      const bool border =
          column <= 100 && row <= 63 && (row == 0 || row == 63 || column == 0 || column == 100);
      const bool inMarkBox = column >= 4 && column <= 47 && row >= 2 && row <= 14;
      if (border) {
        EXPECT_TRUE(black(column, row)) << column << ", " << row;
      } else if (inMarkBox) {
        markDots += black(column, row) ? 1 : 0;
      } else {
        EXPECT_FALSE(black(column, row)) << column << ", " << row;
      }
    }
  }
  EXPECT_GT(markDots, 100);  // the mark is there, in its box
}

TEST_F(PictureTransferTest, FrameOfTheBuiltinPicture) {
  const auto file = EmbeddedBmpFile();
  const auto frame = Frame(BuiltinPicture());
  ASSERT_EQ(frame.size(), 816U);
  auto at = [&](int band, int column) {
    return frame.at(static_cast<std::size_t>(band) * 102 + static_cast<std::size_t>(column));
  };
  for (int band = 0; band < 8; ++band) {
    SCOPED_TRACE("band " + std::to_string(band));
    EXPECT_EQ(at(band, 0), 0xFF);
    EXPECT_EQ(at(band, 100), 0xFF);
    EXPECT_EQ(at(band, 101), 0x00);
    const std::uint8_t inside = band == 0 ? 0x80 : band == 7 ? 0x01 : 0x00;
    for (int column = 1; column < 100; ++column) {
      if (band <= 1 && column >= 4 && column <= 47) continue;
      EXPECT_EQ(at(band, column), inside) << "column " << column;
    }
  }
  for (int column = 4; column <= 47; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    EXPECT_EQ(at(0, column) & 0xC0, 0x80);  // top border line, row 1 white
    EXPECT_EQ(at(1, column) & 0x01, 0x00);  // row 15 white
    for (int band = 0; band < 2; ++band) {
      std::uint8_t expected = 0;
      for (int j = 0; j < 8; ++j) {
        if (FileDotIsBlack(file, column, band * 8 + j)) expected |= 0x80 >> j;
      }
      EXPECT_EQ(at(band, column), expected) << "band " << band;
    }
  }
}

TEST_F(PictureTransferTest, ALitDotLandsInItsByteAndBit) {
  struct Case {
    int column, row;
    int byte;  // -1: never sent
    std::uint8_t bit;
  };
  const Case table[] = {
      {0, 0, 0, 0x80},     {101, 0, 101, 0x80}, {5, 7, 5, 0x01},      {50, 8, 152, 0x80},
      {60, 33, 468, 0x40}, {3, 62, 717, 0x02},  {101, 63, 815, 0x01}, {0, 63, 714, 0x01},
      {40, 64, -1, 0},     {101, 64, -1, 0},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(std::to_string(c.column) + ", " + std::to_string(c.row));
    QImage picture = WhitePicture();
    picture.setPixel(c.column, c.row, kBlack);
    std::vector<std::uint8_t> expected(816, 0x00);
    if (c.byte >= 0) expected[static_cast<std::size_t>(c.byte)] = c.bit;
    EXPECT_EQ(Frame(picture), expected);
  }
}

TEST_F(PictureTransferTest, OnlyPureBlackIsLit) {
  const std::vector<std::uint8_t> allUnlit(816, 0x00);
  for (const QRgb nearBlack :
       {qRgb(1, 0, 0), qRgb(0, 1, 0), qRgb(0, 0, 1), qRgb(1, 1, 1), qRgb(128, 128, 128), kWhite}) {
    SCOPED_TRACE(nearBlack);
    QImage picture(kPictureColumns, kPictureRows, QImage::Format_RGB32);
    picture.fill(nearBlack);
    EXPECT_EQ(Frame(picture), allUnlit);
  }
  QImage black(kPictureColumns, kPictureRows, QImage::Format_RGB32);
  black.fill(kBlack);
  EXPECT_EQ(Frame(black), std::vector<std::uint8_t>(816, 0xFF));
}

TEST_F(PictureTransferTest, DrawIsTheFrameAndOneZeroByte) {
  const QImage picture = BuiltinPicture();
  const auto frame = Run(SendFrame, picture);
  EXPECT_EQ(recorder.writes.size(), 13906U);

  auto expected = frame;
  expected.push_back(Data(0x00));
  const auto draw = Run(SendPicture, picture);
  EXPECT_EQ(recorder.writes.size(), 13923U);
  EXPECT_EQ(draw.size(), 819U);
  EXPECT_EQ(draw, expected);
  EXPECT_EQ(Run(SendPicture, picture), draw);  // the same again, nothing kept between

  std::vector<LinkEvent> blank{Command(0x40), Command(0x80)};
  blank.insert(blank.end(), 817, Data(0x00));
  EXPECT_EQ(Run(SendPicture, WhitePicture()), blank);
}

}  // namespace

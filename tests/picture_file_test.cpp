// Own pictures: conversion to the panel picture, files in and out.

#include "display/picture_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/geometry.h"
#include "tests/support/gif_file.h"
#include "tests/support/png_header.h"
#include "tests/support/temp_dir.h"

namespace {
using display::kPictureColumns;
using display::kPictureRows;

using display::Dither;
using display::DitherFromName;
using display::DitherNames;
using display::kDefaultDither;
using display::kLargestPictureFile;
using display::LoadedPicture;
using display::LoadPanelPicture;
using display::SavePanelPicture;
using display::ToPanelPicture;
using test_support::PngWithHeader;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr Dither kEveryDither[] = {Dither::kAuto, Dither::kNone, Dither::kOrdered,
                                   Dither::kDiffuse};

QImage Filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32) {
  QImage image(width, height, format);
  image.fill(colour);
  return image;
}

// A black and white pattern no scaling would keep: lone dots on a grid.
QImage Pattern(int width, int height) {
  QImage image = Filled(width, height, Qt::white);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((x * 7 + y * 3) % 5 == 0) image.setPixel(x, y, kBlack);
    }
  }
  return image;
}

bool OnlyBlackAndWhite(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) != kBlack && picture.pixel(x, y) != kWhite) return false;
    }
  }
  return true;
}

// The smallest rectangle holding every black dot; null when there is none.
QRect BlackBounds(const QImage& picture) {
  QRect bounds;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) == kBlack) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

int BlackIn(const QImage& picture, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += picture.pixel(x, y) == kBlack ? 1 : 0;
  }
  return n;
}

// The longest run of black dots in row y, or down column x.
int LongestBlackRun(const QImage& picture, std::optional<int> y, std::optional<int> x = {}) {
  int longest = 0;
  int run = 0;
  for (int i = 0; i < (y ? picture.width() : picture.height()); ++i) {
    run = picture.pixel(y ? i : *x, y ? *y : i) == kBlack ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

TEST(PictureConversionTest, EveryPictureBecomesABlackAndWhitePanelPicture) {
  // 400 x 300 grey ramp, dark at the left: fits as 85 x 64 dots.
  QImage ramp = Filled(400, 300, Qt::white);
  for (int x = 0; x < 400; ++x) {
    QPainter(&ramp).fillRect(x, 0, 1, 300, QColor::fromHsv(0, 0, 40 + x * 200 / 400));
  }
  QImage transparent = Filled(102, 65, Qt::transparent, QImage::Format_ARGB32);
  QPainter(&transparent).fillRect(10, 5, 30, 20, Qt::black);

  const struct {
    const char* name;
    QImage image;
    std::function<void(const QImage& picture, Dither dither)> check;
  } cases[] = {{"102 x 65 black and white: dot for dot, row 64 included", Pattern(102, 65),
                [](const QImage& picture, Dither) { EXPECT_EQ(picture, Pattern(102, 65)); }},
               {"102 x 64 black and white: dot for dot, row 64 white", Pattern(102, 64),
                [](const QImage& picture, Dither) {
                  EXPECT_EQ(picture.copy(0, 0, 102, 64), Pattern(102, 64));
                  EXPECT_EQ(BlackIn(picture, QRect(0, 64, 102, 1)), 0);
                }},
               {"photo-like ramp: scaled to 85 x 64, centred, dark at the left", ramp,
                [](const QImage& picture, Dither) {
                  EXPECT_TRUE(QRect(8, 0, 85, 64).contains(BlackBounds(picture)));
                  EXPECT_GT(BlackIn(picture, QRect(8, 0, 20, 64)),
                            BlackIn(picture, QRect(73, 0, 20, 64)));
                  EXPECT_EQ(BlackIn(picture, QRect(0, 64, 102, 1)), 0);
                }},
               {"tall and narrow: 6 x 64 dots, centred", Filled(20, 200, Qt::black),
                [](const QImage& picture, Dither) {
                  EXPECT_EQ(BlackBounds(picture), QRect(48, 0, 6, 64));
                  EXPECT_EQ(BlackIn(picture, QRect(48, 0, 6, 64)), 6 * 64);
                }},
               {"tiny 10 x 10 drawing: enlarged to 64 x 64 with hard edges",
                [] {
                  QImage tiny = Filled(10, 10, Qt::white);
                  QPainter(&tiny).fillRect(2, 2, 6, 3, Qt::black);
                  return tiny;
                }(),
                [](const QImage& picture, Dither) {
                  // Source columns 2 to 7 and rows 2 to 4 at 6.4 dots each, from column 19.
                  const QRect block = BlackBounds(picture);
                  EXPECT_NEAR(block.left(), 19 + 13, 1);
                  EXPECT_NEAR(block.width(), 38, 1);
                  EXPECT_NEAR(block.top(), 13, 1);
                  EXPECT_NEAR(block.height(), 19, 1);
                  EXPECT_EQ(BlackIn(picture, block), block.width() * block.height());
                }},
               {"alpha: transparent is white, opaque black dot for dot", transparent,
                [](const QImage& picture, Dither) {
                  EXPECT_EQ(BlackBounds(picture), QRect(10, 5, 30, 20));
                  EXPECT_EQ(BlackIn(picture, QRect(10, 5, 30, 20)), 600);
                }},
               {"null picture: white", QImage(),
                [](const QImage& picture, Dither) { EXPECT_TRUE(BlackBounds(picture).isNull()); }}};
  for (const auto& c : cases) {
    for (const Dither dither : kEveryDither) {
      SCOPED_TRACE(testing::Message() << c.name << ", dither " << static_cast<int>(dither));
      const QImage picture = ToPanelPicture(c.image, dither);
      ASSERT_EQ(picture.size(), QSize(kPictureColumns, kPictureRows));
      EXPECT_EQ(picture.format(), QImage::Format_RGB32);
      EXPECT_TRUE(OnlyBlackAndWhite(picture));
      c.check(picture, dither);
    }
  }
}

TEST(PictureConversionTest, DitherChoosesHowGreyBecomesDots) {
  // A mid-grey field: a threshold makes it all white or all black, a dither
  // about half of each.
  const QImage grey = Filled(200, 128, QColor(128, 128, 128));  // fits as 100 x 64
  const QRect field(1, 0, 100, 64);
  EXPECT_EQ(BlackIn(ToPanelPicture(grey, Dither::kNone), field) % (100 * 64), 0);
  for (const Dither dither : {Dither::kAuto, Dither::kOrdered, Dither::kDiffuse}) {
    EXPECT_NEAR(BlackIn(ToPanelPicture(grey, dither), field), 3200, 640)  // half, +-10 %
        << static_cast<int>(dither);
  }
}

TEST(PictureConversionTest, TheDefaultKeepsTheThinLinesOfAShrunkDrawingWhole) {
  // 2-pixel lines on a 400 x 256 drawing shrink to half a dot each; the
  // drawing fits as 100 x 64 dots from column 1.
  QImage drawing = Filled(400, 256, Qt::white);
  {
    QPainter painter(&drawing);
    painter.fillRect(0, 100, 400, 2, Qt::black);
    painter.fillRect(300, 0, 2, 256, Qt::black);
    painter.fillRect(20, 150, 100, 80, Qt::black);  // a solid block beside them
  }
  const QImage crisp = ToPanelPicture(drawing, kDefaultDither);
  EXPECT_EQ(LongestBlackRun(crisp, 25), 100) << "the horizontal line, unbroken";
  EXPECT_EQ(LongestBlackRun(crisp, {}, 1 + 300 / 4), 64) << "the vertical line";
  const QImage dotted = ToPanelPicture(drawing, Dither::kDiffuse);
  EXPECT_LT(LongestBlackRun(dotted, 25), 100);
}

TEST(PictureConversionTest, DitherNames) {
  EXPECT_EQ(DitherFromName(u"auto"), Dither::kAuto);
  EXPECT_EQ(DitherFromName(u"none"), Dither::kNone);
  EXPECT_EQ(DitherFromName(u"ordered"), Dither::kOrdered);
  EXPECT_EQ(DitherFromName(u"diffuse"), Dither::kDiffuse);
  for (const char16_t* bad : {u"", u"Diffuse", u"fs", u"none "}) {
    EXPECT_EQ(DitherFromName(bad), std::nullopt);
  }
  EXPECT_EQ(DitherNames(), "auto, none, ordered or diffuse");
}

class PictureFileTest : public test_support::TempDirTest {
 protected:
  [[nodiscard]] QString Path(const std::string& name) const {
    return QString::fromStdString((dir / name).string());
  }
};

TEST_F(PictureFileTest, SavedPicturesLoadBackDotForDot) {
  const QImage picture = ToPanelPicture(Pattern(102, 65), Dither::kNone);
  for (const char* name : {"p.png", "p.bmp", "UPPER.PNG"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(SavePanelPicture(picture, Path(name)), "");
    const QImage file(Path(name));
    EXPECT_EQ(file.size(), QSize(102, 65));
    EXPECT_EQ(file.depth(), 1) << "one bit a dot";
    const LoadedPicture loaded = LoadPanelPicture(Path(name), Dither::kDiffuse);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.picture, picture);
  }
}

// PNG files of every kind (grey, 16-bit, palette, transparency) load as the
// picture they hold: what a file gives is what the picture gives in memory.
TEST_F(PictureFileTest, PngFilesOfEveryKindLoadAsThePictureTheyHold) {
  QImage drawing = Filled(204, 128, Qt::transparent, QImage::Format_ARGB32);
  {
    QPainter painter(&drawing);
    painter.fillRect(10, 10, 80, 60, Qt::black);
    painter.fillRect(100, 40, 90, 80, QColor(90, 90, 90));
  }
  for (const QImage::Format format :
       {QImage::Format_ARGB32, QImage::Format_Grayscale8, QImage::Format_Grayscale16,
        QImage::Format_Indexed8, QImage::Format_Mono, QImage::Format_RGBA64}) {
    SCOPED_TRACE(format);
    const QImage image = drawing.convertToFormat(format);
    ASSERT_TRUE(image.save(Path("kind.png")));
    const LoadedPicture loaded = LoadPanelPicture(Path("kind.png"), Dither::kAuto);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.picture, ToPanelPicture(QImage(Path("kind.png")), Dither::kAuto));
  }
}

TEST_F(PictureFileTest, SaveRefusesOtherNamesAndFoldersItCannotWrite) {
  const QImage picture = ToPanelPicture(QImage(), Dither::kAuto);
  EXPECT_THAT(SavePanelPicture(picture, Path("p.jpg")).toStdString(),
              HasSubstr(Path("p.jpg").toStdString() + ": the name must end in .png or .bmp"));
  EXPECT_THAT(SavePanelPicture(picture, Path("no/p.png")).toStdString(),
              HasSubstr("Cannot save the picture to " + Path("no/p.png").toStdString() + ": "));
  std::ofstream(dir / "kept.png") << "earlier";
  EXPECT_NE(SavePanelPicture(picture, Path("kept.png/x.png")), "");
  EXPECT_EQ(Read(dir / "kept.png"), "earlier");
}

// An exit signal that came before the wait for a FIFO's writer began has
// already written to the stop descriptor; the wait must not start for ever.
TEST_F(PictureFileTest, AStopThatCameBeforeTheWaitForAFifoEndsIt) {
  const fs::path fifo = dir / "picture";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::array<int, 2> stop{};
  ASSERT_EQ(::pipe(stop.data()), 0);
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  const LoadedPicture loaded = display::LoadPictureFile(fifo.string(), Dither::kAuto, stop[0]);
  EXPECT_THAT(loaded.error.toStdString(), HasSubstr("the wait for its data was interrupted"));
  ::close(stop[0]);
  ::close(stop[1]);
}

// Sends bytes into the FIFO at path once a reader opens it, from a thread of
// its own; Finish lets a writer that no reader came for go.
class FifoWriter {
 public:
  FifoWriter(fs::path path, QByteArray bytes)
      : path_(std::move(path)), thread_([this, bytes = std::move(bytes)] {
          const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd < 0) return;
          [[maybe_unused]] const ssize_t n = ::write(fd, bytes.constData(), bytes.size());
          ::close(fd);
        }) {}
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  ~FifoWriter() { Finish(); }

  void Finish() {
    if (!thread_.joinable()) return;
    // A reader of our own, should none have come, so that the writer's open returns.
    const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_.join();
    if (reader >= 0) ::close(reader);
  }

 private:
  fs::path path_;
  std::thread thread_;
};

// The running panel reads regular files only: a FIFO, a device or a socket is
// refused without a read, so its thread never waits on one. The command
// line's load still waits for a FIFO's writer and takes what it sends.
TEST_F(PictureFileTest, TheRunningPanelRefusesAnythingButAFileWhereTheCommandLineWaits) {
  const QImage picture = ToPanelPicture(Pattern(102, 65), Dither::kNone);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  const fs::path fifo = dir / "picture.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    FifoWriter writer(fifo, png);
    const LoadedPicture loaded = display::LoadPictureFile(fifo.string(), Dither::kNone);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.picture, picture);
  }

  const fs::path socket = dir / "socket.png";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const struct {
    fs::path path;
    const char* kind;
  } cases[] = {
      {fifo, "a FIFO"},
      {"/dev/zero", "a character device"},
      {"/dev/null", "a character device"},
      {socket, "a socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FifoWriter writer(fifo, png);  // what a load that waited on the FIFO would get
    const LoadedPicture loaded = LoadPanelPicture(QString::fromStdString(c.path), Dither::kNone);
    EXPECT_EQ(loaded.error.toStdString(),
              "Cannot load the picture " + c.path.string() + ": it is not a regular file but " +
                  c.kind +
                  ", which the running panel does not wait on. Save the picture to a file and "
                  "load that, or give it with --picture when starting lcdpanel.");
    EXPECT_TRUE(loaded.picture.isNull());
  }
  ::close(listening);
}

TEST_F(PictureFileTest, FilesThatCannotBeUsedAreRefusedWithTheirCause) {
  const struct {
    std::string name;
    std::function<void(const fs::path&)> make;
    const char* cause;
  } cases[] = {
      {"missing.png", [](const fs::path&) {}, "there is no such file"},
      {"folder.png", [](const fs::path& p) { fs::create_directory(p); },
       "it is a folder without PNG or BMP files"},
      {"frames with a bad one",
       [](const fs::path& p) {
         fs::create_directory(p);
         Pattern(10, 10).save(QString::fromStdString((p / "0001.png").string()));
         std::ofstream(p / "0002.png") << "not a picture\n";
       },
       "its frame 0002.png cannot be used: it is not a picture in a format that can be read"},
      {"picture.tiff",  // Qt reads TIFF, which is not taken
       [](const fs::path& p) {
         ASSERT_TRUE(Pattern(20, 20).save(QString::fromStdString(p.string()), "tiff"));
       },
       "it is a TIFF picture, which is not taken. Use one of "},
      {"10000 frames.gif",
       [](const fs::path& p) {
         std::ofstream(p) << test_support::GifFile(
             1, 1, std::vector<test_support::GifFrame>(10000, [](int, int) { return true; }), 10);
       },
       "it has 10000 frames; animations of up to 1000 frames are taken"},
      {"900 large frames.gif",  // each a dot on a screen of 1000 x 1000 dots
       [](const fs::path& p) {
         std::ofstream(p) << test_support::GifFile(
             1, 1, std::vector<test_support::GifFrame>(900, [](int, int) { return true; }), 10,
             1000, 1000);
       },
       "its 900 frames of 1000 × 1000 dots have more than 500 million dots together"},
      {"text.png", [](const fs::path& p) { std::ofstream(p) << "not a picture\n"; },
       "not a picture in a format that can be read. Use one of "},
      {"cut.png",
       [](const fs::path& p) {
         Pattern(300, 200).save(QString::fromStdString(p.string()));
         fs::resize_file(p, fs::file_size(p) / 2);
       },
       "damaged or cut short"},
      {"cut.jpg",  // Qt's reader itself would fill the lower half grey
       [](const fs::path& p) {
         Pattern(300, 200).save(QString::fromStdString(p.string()));
         fs::resize_file(p, fs::file_size(p) / 2);
       },
       "damaged or cut short (its JPEG data ends before its end marker)"},
      {"compressed.svgz",
       [](const fs::path& p) {
         std::ofstream(p.string() + ".tmp")
             << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
         ASSERT_EQ(std::system(("gzip -c " + p.string() + ".tmp > " + p.string()).c_str()), 0);
       },
       "it is a compressed SVG (svgz), which is not taken"},
      {"broken.svg",
       [](const fs::path& p) { std::ofstream(p) << "<svg xmlns='http://www.w3.org/2000/svg'><g>"; },
       "damaged or cut short"},
      {"huge.pbm",  // the header alone says 20000 x 20000
       [](const fs::path& p) { std::ofstream(p) << "P4\n20000 20000\n"; },
       "it has 20000 × 20000 dots; pictures of up to 50 million dots are taken"},
      {"big.png",  // 65 MiB, sparse
       [](const fs::path& p) {
         std::ofstream(p).close();
         fs::resize_file(p, kLargestPictureFile + 1);
       },
       "the file has 65 MB; files up to 64 MB are taken"},
      // The largest size a PNG header holds, which libpng itself calls damage.
      {"widest.png", [](const fs::path& p) { std::ofstream(p) << PngWithHeader(INT32_MAX, 1); },
       "it has 2147483647 × 1 dots; pictures of up to 50 million dots are taken"},
      {"wider than libpng takes.png",
       [](const fs::path& p) { std::ofstream(p) << PngWithHeader(2'000'000, 1); },
       "it has 2000000 × 1 dots; pictures of up to 1000000 dots a side are taken"},
      {"crc.png", [](const fs::path& p) { std::ofstream(p) << PngWithHeader(1, 1, true); },
       "the picture is damaged or cut short (IHDR: CRC error)"},
      {"no width.png", [](const fs::path& p) { std::ofstream(p) << PngWithHeader(0, 1); },
       "the picture is damaged or cut short (Invalid IHDR data)"},
      {"nothing after the signature.png",
       [](const fs::path& p) { std::ofstream(p) << PngWithHeader(1, 1).substr(0, 8); },
       "the picture is damaged or cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(dir / c.name);
    // The cause is the message's alone: libpng prints none of its own on
    // stderr. (Qt's readers' warnings are the program's to filter.)
    ::testing::internal::CaptureStderr();
    const LoadedPicture loaded = LoadPanelPicture(Path(c.name), Dither::kAuto);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (c.name.ends_with(".png")) {
      EXPECT_EQ(printed, "");
    }
    EXPECT_TRUE(loaded.picture.isNull());
    EXPECT_THAT(loaded.error.toStdString(),
                AllOf(HasSubstr("Cannot load the picture " + Path(c.name).toStdString() + ": "),
                      HasSubstr(c.cause)));
  }
  // The formats a refusal offers are those that are taken.
  EXPECT_THAT(display::ReadablePictureFormats(),
              AllOf(Contains(QStringLiteral("png")), Contains(QStringLiteral("svg")),
                    Contains(QStringLiteral("webp")), Not(Contains(QStringLiteral("svgz"))),
                    Not(Contains(QStringLiteral("tiff"))), Not(Contains(QStringLiteral("tga")))));
  if (::geteuid() != 0) {  // root reads anything
    Pattern(10, 10).save(Path("locked.png"));
    fs::permissions(dir / "locked.png", fs::perms::none);
    EXPECT_THAT(LoadPanelPicture(Path("locked.png"), Dither::kAuto).error.toStdString(),
                HasSubstr("Permission denied"));
  }
}

TEST_F(PictureFileTest, WholeJpegFilesLoad) {
  for (const bool progressive : {false, true}) {
    QImageWriter writer(Path("whole.jpg"));
    writer.setProgressiveScanWrite(progressive);
    ASSERT_TRUE(writer.write(Pattern(300, 200)));
    const LoadedPicture loaded = LoadPanelPicture(Path("whole.jpg"), Dither::kAuto);
    EXPECT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
    EXPECT_FALSE(loaded.picture.isNull());
  }
}

// An animated GIF's frames come in order with their own delays, each a panel
// picture as a still picture would be; the first is the picture. A folder's
// PNG and BMP files are its frames in name order.
TEST_F(PictureFileTest, AnimationsAndFoldersOfFramesLoadEveryFrameInOrder) {
  const std::vector<test_support::GifFrame> dots{
      [](int x, int y) { return x == y; },
      [](int x, int) { return x < 10; },
      [](int, int y) { return y > 60; },
  };
  const auto expected = [&dots](std::size_t frame) {
    QImage image = Filled(102, 65, Qt::white);
    for (int y = 0; y < 65; ++y) {
      for (int x = 0; x < 102; ++x) {
        if (dots[frame](x, y)) image.setPixel(x, y, kBlack);
      }
    }
    return image;
  };
  const struct {
    const char* name;
    int delay;  // hundredths of a second, as GIF writes it
    std::chrono::milliseconds shown;
  } gifs[] = {
      {"slow.gif", 7, std::chrono::milliseconds(70)},
      // Browsers, too, stretch a delay this short.
      {"too fast.gif", 1, display::kUnknownFrameDelay},
  };
  for (const auto& gif : gifs) {
    SCOPED_TRACE(gif.name);
    std::ofstream(dir / gif.name) << test_support::GifFile(102, 65, dots, gif.delay);
    const LoadedPicture loaded = LoadPanelPicture(Path(gif.name), Dither::kAuto);
    ASSERT_EQ(loaded.error, "");
    ASSERT_EQ(loaded.frames.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(loaded.frames[i].picture, expected(i)) << i;
      EXPECT_EQ(loaded.frames[i].delay, gif.shown) << i;
    }
    EXPECT_EQ(loaded.picture, loaded.frames[0].picture);
  }

  fs::create_directory(dir / "frames");
  ASSERT_TRUE(expected(2).save(Path("frames/0003.png")));
  ASSERT_TRUE(expected(0).save(Path("frames/0001.png")));
  ASSERT_TRUE(expected(1).save(Path("frames/0002.BMP")));
  std::ofstream(dir / "frames" / "notes.txt") << "not a frame\n";
  const LoadedPicture folder = LoadPanelPicture(Path("frames"), Dither::kAuto);
  ASSERT_EQ(folder.error, "");
  ASSERT_EQ(folder.frames.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(folder.frames[i].picture, expected(i)) << i;
  EXPECT_EQ(folder.picture, expected(0));

  // An animated WebP, two frames of a dot each on 8 x 6 dots, 100 ms each;
  // its second frame covers part of the picture only.
  const LoadedPicture webp = LoadPanelPicture(
      QStringLiteral(LCDPANEL_FUZZ_CORPUS "/picture_webp_animated"), Dither::kNone);
  ASSERT_EQ(webp.error, "");
  ASSERT_EQ(webp.frames.size(), 2U);
  for (const display::PictureFrame& frame : webp.frames) {
    EXPECT_EQ(frame.delay, std::chrono::milliseconds(100));
    // A dot, scaled up by 64 / 6.
    EXPECT_NEAR(BlackBounds(frame.picture).width(), 10.5, 0.5);
    EXPECT_NEAR(BlackBounds(frame.picture).height(), 10.5, 0.5);
  }
  EXPECT_LT(BlackBounds(webp.frames[0].picture).x(), BlackBounds(webp.frames[1].picture).x());

  // A still picture is one frame.
  ASSERT_TRUE(Pattern(102, 65).save(Path("still.webp"), "webp", 100));
  const LoadedPicture still = LoadPanelPicture(Path("still.webp"), Dither::kNone);
  ASSERT_EQ(still.error, "");
  ASSERT_EQ(still.frames.size(), 1U);
  EXPECT_EQ(still.frames[0].picture, still.picture);
}

// An SVG's images that are other files are left out, by absolute or relative
// path: a picture file must not read other files into the display. An image
// embedded in the SVG itself is drawn.
TEST_F(PictureFileTest, AnSvgDrawsItsEmbeddedImagesButNoOtherFiles) {
  QImage black(102, 65, QImage::Format_RGB32);
  black.fill(Qt::black);
  ASSERT_TRUE(black.save(Path("secret.png")));
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    black.save(&buffer, "PNG");
  }
  const auto svgWith = [](const QString& href) {
    return QStringLiteral(
               "<svg xmlns='http://www.w3.org/2000/svg' "
               "xmlns:xlink='http://www.w3.org/1999/xlink' width='102' height='65'>"
               "<rect width='102' height='65' fill='white'/>"
               "<image x='0' y='0' width='102' height='65' xlink:href='%1'/></svg>")
        .arg(href)
        .toStdString();
  };
  const struct {
    const char* name;
    std::string svg;
    bool drawn;
  } cases[] = {
      {"absolute.svg", svgWith(Path("secret.png")), false},
      {"relative.svg", svgWith(QStringLiteral("secret.png")), false},
      {"embedded.svg",
       svgWith(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / c.name) << c.svg;
    const LoadedPicture loaded = LoadPanelPicture(Path(c.name), Dither::kNone);
    ASSERT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
    EXPECT_EQ(loaded.picture.pixelColor(50, 30), c.drawn ? QColor(Qt::black) : QColor(Qt::white));
  }
}

// The desktop entry that opens a picture on the panel offers itself for no
// type the panel cannot load: each it lists is one of the formats taken.
TEST(PictureEntryTest, ListsOnlyTypesOfTheFormatsTaken) {
  std::ifstream entry(LCDPANEL_PICTURE_ENTRY);
  ASSERT_TRUE(entry.is_open()) << LCDPANEL_PICTURE_ENTRY;
  QStringList types;
  for (std::string line; std::getline(entry, line);) {
    if (line.starts_with("MimeType=")) {
      types = QString::fromStdString(line.substr(9)).split(';', Qt::SkipEmptyParts);
    }
  }
  EXPECT_THAT(types, Contains(QStringLiteral("image/png")));
  const QStringList taken = display::ReadablePictureFormats();
  for (const QString& type : types) {
    const QList<QByteArray> formats = QImageReader::imageFormatsForMimeType(type.toLatin1());
    EXPECT_TRUE(std::any_of(formats.begin(), formats.end(),
                            [&taken](const QByteArray& f) { return taken.contains(f); }))
        << type.toStdString() << " is read as none of " << taken.join(',').toStdString();
  }
}

}  // namespace

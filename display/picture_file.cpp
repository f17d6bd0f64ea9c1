#include "display/picture_file.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "display/geometry.h"
#include "fileio/whole_file.h"
#include "parport/abbreviated.h"

namespace display {
namespace {

// A drawing: at least 95 % of its dots within a quarter of black or of white.
constexpr int kNearBlack = 63;
constexpr int kNearWhite = 192;
constexpr double kDrawingShare = 0.95;

struct DitherName {
  Dither dither;
  const char* name;
  Qt::ImageConversionFlags flags;  // auto's, unless the picture is a drawing
};

constexpr std::array<DitherName, 4> kDithers{{
    {Dither::kAuto, "auto", Qt::DiffuseDither},
    {Dither::kNone, "none", Qt::ThresholdDither},
    {Dither::kOrdered, "ordered", Qt::OrderedDither},
    {Dither::kDiffuse, "diffuse", Qt::DiffuseDither},
}};

// The picture in grey on white: transparent parts become white, as unlit
// dots are.
QImage GreyOnWhite(const QImage& image) {
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  painter.end();
  return flat.convertToFormat(QImage::Format_Grayscale8);
}

bool IsDrawing(const QImage& grey) {
  qint64 near = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* line = grey.constScanLine(y);
    near += std::count_if(line, line + grey.width(),
                          [](uchar v) { return v <= kNearBlack || v >= kNearWhite; });
  }
  return static_cast<double>(near) >=
         kDrawingShare * static_cast<double>(grey.width()) * grey.height();
}

// Scaled to fit the rows that reach the display, keeping its proportions.
// Shrinking averages, so thin lines survive as grey; enlarging a drawing
// repeats dots, so its edges stay hard.
QImage FitToSentRows(const QImage& grey, bool drawing) {
  const QSize room(kPictureColumns, kSentRows);
  const QSize fit = grey.size().scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  const bool enlarging = fit.width() > grey.width();
  const QImage scaled =
      grey.scaled(fit, Qt::IgnoreAspectRatio,
                  enlarging && drawing ? Qt::FastTransformation : Qt::SmoothTransformation);
  return scaled.convertToFormat(QImage::Format_Grayscale8);
}

// Moves the grey of a quarter-inked dot (kNearWhite) to mid-grey, where Qt's
// threshold falls, keeping white white and black black.
void InkQuarterAsHalf(QImage& grey) {
  std::array<uchar, 256> level{};
  for (int v = 0; v < 256; ++v) {
    level[static_cast<std::size_t>(v)] = static_cast<uchar>(
        v < kNearWhite ? v * 128 / kNearWhite : 128 + (v - kNearWhite) * 127 / (255 - kNearWhite));
  }
  for (int y = 0; y < grey.height(); ++y) {
    uchar* line = grey.scanLine(y);
    std::transform(line, line + grey.width(), line, [&level](uchar v) { return level[v]; });
  }
}

Qt::ImageConversionFlags FlagsOf(Dither dither) {
  return std::find_if(kDithers.begin(), kDithers.end(),
                      [dither](const DitherName& d) { return d.dither == dither; })
      ->flags;
}

// The picture's dots, thresholded or dithered, at the size it is to take.
QImage ToDots(const QImage& image, Dither dither) {
  QImage grey = GreyOnWhite(image);
  const bool panelSized = grey.width() == kPictureColumns &&
                          (grey.height() == kPictureRows || grey.height() == kSentRows);
  const bool drawing = IsDrawing(grey);
  // Pure black and pure white come through every threshold and dither as
  // they are, so a black and white panel-sized picture is taken dot for dot.
  if (!panelSized) grey = FitToSentRows(grey, drawing);
  Qt::ImageConversionFlags flags = FlagsOf(dither);
  if (dither == Dither::kAuto && drawing) {
    InkQuarterAsHalf(grey);
    flags = Qt::ThresholdDither;
  }
  // Format_Mono holds exactly one white and one black.
  return grey.convertToFormat(QImage::Format_Mono, flags).convertToFormat(QImage::Format_RGB32);
}

// Whether a JPEG file runs from its start marker to its end marker. Qt's
// reader takes a file cut short without a word and fills the rest grey.
bool JpegIsWhole(const QByteArray& bytes) {
  const auto at = [&bytes](qsizetype i) { return static_cast<uchar>(bytes[i]); };
  const auto isRestart = [](uchar marker) { return marker >= 0xD0 && marker <= 0xD7; };
  const qsizetype size = bytes.size();
  if (size < 2 || at(0) != 0xFF || at(1) != 0xD8) return false;
  qsizetype i = 2;
  while (i + 1 < size) {
    if (at(i) != 0xFF) return false;
    const uchar marker = at(i + 1);
    if (marker == 0xFF) {  // fill before a marker
      ++i;
      continue;
    }
    i += 2;
    if (marker == 0xD9) return true;  // the end
    if (marker == 0x01 || isRestart(marker)) continue;
    if (i + 2 > size) return false;
    const qsizetype length = (qsizetype{at(i)} << 8) | at(i + 1);
    if (length < 2) return false;
    i += length;
    if (marker == 0xDA) {
      // A scan's coded data runs to the next marker other than a restart;
      // 0xFF 0x00 is a coded 0xFF.
      while (i + 1 < size && !(at(i) == 0xFF && at(i + 1) != 0x00 && !isRestart(at(i + 1)))) ++i;
    }
  }
  return false;
}

// The SVG without its images that are other files: a picture is taken from
// its one file, and an SVG must not be a way to read local files into the
// display. Images embedded as data: URLs stay. False when it is no XML.
bool WithoutImageFiles(const QByteArray& svg, QByteArray* out) {
  QXmlStreamReader reader(svg);
  QXmlStreamWriter writer(out);
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QLatin1String("image")) {
      const QXmlStreamAttributes attributes = reader.attributes();
      const auto file = std::find_if(attributes.begin(), attributes.end(), [](const auto& a) {
        return a.name() == QLatin1String("href") &&
               !a.value().trimmed().startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
      });
      if (file != attributes.end()) {
        reader.skipCurrentElement();
        continue;
      }
    }
    if (!reader.hasError()) writer.writeCurrentToken(reader);
  }
  return !reader.hasError();
}

// Which files a load reads.
enum class Readers {
  kAnyFile,  // a FIFO is waited for until its writer sends
  // The panel's own thread, which must not wait on a FIFO or a device: any
  // other kind of file is refused without a read.
  kRegularFilesOnly,
};

// Opens path for reading by its bytes as given. A FIFO's reader waits for a
// writer: in poll, which an exit signal interrupts, where open would be
// restarted and hold the start for ever. A signal that came just before the
// wait interrupts nothing, so the wait also ends when stopFd, which the
// signal's handler writes to, is readable. Where readers are regular files
// only, nothing is waited for: the caller refuses what the descriptor is.
// Returns -1 with errno set, EINTR for an ended wait.
int OpenForReading(const std::string& path, int stopFd, Readers readers) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (readers == Readers::kAnyFile && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    std::array<pollfd, 2> wait{{{fd, POLLIN, 0}, {stopFd, POLLIN, 0}}};
    const int ready = ::poll(wait.data(), wait.size(), -1);
    if (ready < 0 || (wait[1].revents & POLLIN) != 0) {
      const int cause = ready < 0 ? errno : EINTR;
      ::close(fd);
      errno = cause;
      return -1;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The size a PNG file's header gives, read without libpng, which refuses a
// size beyond its limits as damage; an invalid size when there is no header.
QSize PngSize(const QByteArray& bytes) {
  constexpr qsizetype kWidthAt = 16;  // after the signature, IHDR's length and type
  if (bytes.size() < kWidthAt + 8 || bytes.mid(12, 4) != "IHDR") return {};
  const auto number = [&bytes](qsizetype at) {
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i) value = value << 8U | static_cast<uchar>(bytes[i]);
    return value;
  };
  const quint32 width = number(kWidthAt);
  const quint32 height = number(kWidthAt + 4);
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return {};
  return {static_cast<int>(width), static_cast<int>(height)};
}

// A PNG file decoded by libpng's own reader, which gives its complaint as
// text instead of printing it on stderr as Qt's PNG reader lets it do.
QImage ReadPng(const QByteArray& bytes, QString* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  QImage image;
  if (png_image_begin_read_from_memory(&png, bytes.constData(),
                                       static_cast<std::size_t>(bytes.size())) != 0) {
    png.format = PNG_FORMAT_RGBA;
    // A 16-bit file without a word on its gamma is in sRGB, as other readers take it.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image =
        QImage(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_RGBA8888);
    if (image.isNull()) {
      png_image_free(&png);
      *error = QStringLiteral("there is not enough memory for its %1 × %2 dots")
                   .arg(png.width)
                   .arg(png.height);
      return {};
    }
    if (png_image_finish_read(&png, nullptr, image.bits(),
                              static_cast<png_int_32>(image.bytesPerLine()), nullptr) != 0) {
      return image;
    }
  }
  *error = QString::fromLatin1(png.message);
  return {};
}

// Past this, libpng calls a PNG file damaged rather than too large.
static_assert(kLongestPictureSide == PNG_USER_WIDTH_MAX &&
              kLongestPictureSide == PNG_USER_HEIGHT_MAX);

// Why a file of size bytes is not read.
QString TooLargeFile(qint64 size) {
  return QStringLiteral(
             "the file has %1 MB; files up to %2 MB are taken. Scale the picture down "
             "first.")
      .arg((size + (1 << 20) - 1) >> 20)
      .arg(kLargestPictureFile >> 20);
}

// Why a picture of size dots is not decoded; empty when it is, or when its
// size is not known beforehand.
QString TooLargePicture(QSize size) {
  if (!size.isValid()) return {};
  if (qint64{size.width()} * size.height() > kLargestPictureDots) {
    return QStringLiteral(
               "it has %1 × %2 dots; pictures of up to %3 million dots are taken. "
               "Scale it down first.")
        .arg(size.width())
        .arg(size.height())
        .arg(kLargestPictureDots / 1000000);
  }
  if (size.width() > kLongestPictureSide || size.height() > kLongestPictureSide) {
    return QStringLiteral(
               "it has %1 × %2 dots; pictures of up to %3 dots a side are taken. "
               "Scale it down first.")
        .arg(size.width())
        .arg(size.height())
        .arg(kLongestPictureSide);
  }
  return {};
}

// Why a file of kind mode, not a regular file, is not read by the panel.
QString NotRegular(mode_t mode) {
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "another kind of file";
  return QStringLiteral(
             "it is not a regular file but %1, which the running panel does not wait on. Save "
             "the picture to a file and load that, or give it with --picture when starting "
             "lcdpanel.")
      .arg(QLatin1String(kind));
}

// The formats taken, as Qt's readers name them. Qt reads more (TIFF, TGA,
// MNG, ICNS, ...), whose readers are larger and less tried; a picture in one
// of those is refused. A compressed SVG is refused as it is read.
constexpr std::array<std::string_view, 14> kTakenFormats{
    "bmp", "cur", "gif", "ico", "jpeg", "jpg", "pbm",
    "pgm", "png", "ppm", "svg", "webp", "xbm", "xpm",
};

bool Taken(const QByteArray& format) {
  return std::find(kTakenFormats.begin(), kTakenFormats.end(), format.toStdString()) !=
         kTakenFormats.end();
}

QString TooManyFrames(qint64 frames) {
  return QStringLiteral(
             "it has %1 frames; animations of up to %2 frames are taken. Cut it down "
             "first.")
      .arg(frames)
      .arg(kMostFrames);
}

// Why an animation of frames of size dots each is not decoded; empty when it is.
QString TooLargeAnimation(QSize size, int frames) {
  if (!size.isValid() || qint64{size.width()} * size.height() * frames <= kLargestAnimationDots) {
    return {};
  }
  return QStringLiteral(
             "its %1 frames of %2 × %3 dots have more than %4 million dots together. Scale it "
             "down or cut it first.")
      .arg(frames)
      .arg(size.width())
      .arg(size.height())
      .arg(kLargestAnimationDots / 1000000);
}

std::chrono::milliseconds FrameDelay(int milliseconds) {
  const std::chrono::milliseconds delay(milliseconds);
  return delay < kShortestFrameDelay ? kUnknownFrameDelay : delay;
}

LoadedPicture Still(const QImage& picture) {
  return {picture, {{picture, kUnknownFrameDelay}}, {}};
}

LoadedPicture ReadPicture(const std::string& path, Dither dither, Readers readers, int stopFd);

// The PNG and BMP files of the folder at path, in name order, each a frame
// read as a picture file; only regular files, so that no frame is waited on.
LoadedPicture ReadFrameFolder(const std::string& path, Dither dither) {
  const auto refuse = [](const QString& why) { return LoadedPicture{{}, {}, why}; };
  const QDir folder(QFile::decodeName(QByteArray::fromStdString(path)));
  const QStringList names =
      folder.entryList({QStringLiteral("*.png"), QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
  if (names.isEmpty()) {
    return refuse(
        QStringLiteral("it is a folder without PNG or BMP files. Give a picture file, or a "
                       "folder of frames."));
  }
  if (names.size() > kMostFrames) return refuse(TooManyFrames(names.size()));
  LoadedPicture loaded;
  for (const QString& name : names) {
    const LoadedPicture frame = ReadPicture(QFile::encodeName(folder.filePath(name)).toStdString(),
                                            dither, Readers::kRegularFilesOnly, -1);
    if (!frame.error.isEmpty()) {
      return refuse(QStringLiteral("its frame %1 cannot be used: %2").arg(name, frame.error));
    }
    loaded.frames.push_back({frame.picture, kUnknownFrameDelay});
  }
  loaded.picture = loaded.frames.front().picture;
  return loaded;
}

}  // namespace

QStringList ReadablePictureFormats() {
  QStringList names;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    if (Taken(format)) names << QString::fromLatin1(format);
  }
  return names;
}

std::optional<Dither> DitherFromName(QStringView name) {
  for (const DitherName& d : kDithers) {
    if (name == QLatin1String(d.name)) return d.dither;
  }
  return std::nullopt;
}

QStringList DitherMethods() {
  QStringList names;
  for (const DitherName& d : kDithers) names << QLatin1String(d.name);
  return names;
}

QString DitherNames() {
  QStringList names = DitherMethods();
  const QString last = names.takeLast();
  return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QImage ToPanelPicture(const QImage& image, Dither dither) {
  QImage panel(kPictureColumns, kPictureRows, QImage::Format_RGB32);
  panel.fill(Qt::white);
  if (image.isNull()) return panel;
  const QImage dots = ToDots(image, dither);
  // A panel-sized picture stays where it is; a scaled one is centred on the
  // rows that reach the display.
  const QPoint at = dots.height() == kPictureRows ? QPoint(0, 0)
                                                  : QPoint((kPictureColumns - dots.width()) / 2,
                                                           (kSentRows - dots.height()) / 2);
  QPainter painter(&panel);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(at, dots);
  return panel;
}

namespace {

// LoadPanelPicture and LoadPictureFile, the error the cause alone.
LoadedPicture ReadPicture(const std::string& path, Dither dither, Readers readers, int stopFd) {
  const auto refuse = [](const QString& why) { return LoadedPicture{{}, {}, why}; };
  const auto damaged = [&refuse](const QString& cause) {
    return refuse(QStringLiteral("the picture is damaged or cut short (%1). Save it again from "
                                 "the program that made it.")
                      .arg(cause));
  };
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    return refuse(QStringLiteral("there is no such file. Check the name and the folder."));
  }
  if (S_ISDIR(info.st_mode)) return ReadFrameFolder(path, dither);
  if (readers == Readers::kRegularFilesOnly && !S_ISREG(info.st_mode)) {
    return refuse(NotRegular(info.st_mode));
  }
  if (S_ISREG(info.st_mode) && info.st_size > kLargestPictureFile) {
    return refuse(TooLargeFile(info.st_size));
  }
  const int fd = OpenForReading(path, stopFd, readers);
  if (fd < 0 && errno == EINTR) {
    return refuse(QStringLiteral("the wait for its data was interrupted."));
  }
  // What was opened counts, should the name now be another kind of file.
  if (fd >= 0 && readers == Readers::kRegularFilesOnly && ::fstat(fd, &info) == 0 &&
      !S_ISREG(info.st_mode)) {
    ::close(fd);
    return refuse(NotRegular(info.st_mode));
  }
  QFile file;
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    return refuse(QString::fromLocal8Bit(std::strerror(errno)) +
                  QStringLiteral(". Make the file readable for you, or copy it where you can."));
  }
  QImageReader reader(&file);
  const QByteArray format = reader.canRead() ? reader.format() : QByteArray();
  // Made only for a refusal: a folder's frames are read by the hundred.
  const auto useOneOf = [] {
    return QStringLiteral(" Use one of ") +
           ReadablePictureFormats().join(QStringLiteral(", ")).toUpper() + QStringLiteral(".");
  };
  if (format.isEmpty()) {
    return refuse(QStringLiteral("it is not a picture in a format that can be read.") + useOneOf());
  }
  const bool svg = format == "svg" || format == "svgz";
  if (!svg && !Taken(format)) {
    return refuse(QStringLiteral("it is a %1 picture, which is not taken.")
                      .arg(QString::fromLatin1(format).toUpper()) +
                  useOneOf());
  }
  if (format == "png") {
    // A FIFO has no size to check beforehand: no more than the largest file is read.
    file.seek(0);
    const QByteArray bytes = file.read(kLargestPictureFile + 1);
    if (bytes.size() > kLargestPictureFile) return refuse(TooLargeFile(bytes.size()));
    if (const QString large = TooLargePicture(PngSize(bytes)); !large.isEmpty()) {
      return refuse(large);
    }
    QString cause;
    const QImage image = ReadPng(bytes, &cause);
    if (image.isNull()) return damaged(cause);
    return Still(ToPanelPicture(image, dither));
  }
  QBuffer svgData;
  if (svg) {
    file.seek(0);
    const QByteArray bytes = file.readAll();
    // Compressed, it cannot be checked for references to other files.
    if (bytes.startsWith("\x1f\x8b")) {
      return refuse(
          QStringLiteral("it is a compressed SVG (svgz), which is not taken. Save it as "
                         "plain SVG."));
    }
    QByteArray checked;
    if (!WithoutImageFiles(bytes, &checked)) {
      return damaged(QStringLiteral("not well-formed XML"));
    }
    svgData.setData(checked);
    svgData.open(QIODevice::ReadOnly);
    reader.setDevice(&svgData);
    reader.setFormat("svg");
  }
  if (const QString large = TooLargePicture(reader.size()); !large.isEmpty()) return refuse(large);
  // Where the size cannot be told before decoding, Qt's own limit stops a
  // picture too large to hold (up to 8 bytes a dot for 16-bit colour).
  reader.setAllocationLimit(static_cast<int>(kLargestPictureDots * 8 >> 20));
  // An animation's frames are counted, and their size checked, before any is decoded.
  const int frames = reader.supportsAnimation() ? std::max(reader.imageCount(), 1) : 1;
  if (frames > kMostFrames) return refuse(TooManyFrames(frames));
  if (const QString large = TooLargeAnimation(reader.size(), frames); !large.isEmpty()) {
    return refuse(large);
  }
  LoadedPicture loaded;
  for (int i = 0; i < frames; ++i) {
    QImage image;
    if (!reader.read(&image)) return damaged(reader.errorString());
    loaded.frames.push_back({ToPanelPicture(image, dither), FrameDelay(reader.nextImageDelay())});
  }
  if (format == "jpeg" && !(file.seek(0) && JpegIsWhole(file.readAll()))) {
    return damaged(QStringLiteral("its JPEG data ends before its end marker"));
  }
  loaded.picture = loaded.frames.front().picture;
  return loaded;
}

// ReadPicture with the file named in its error.
LoadedPicture LoadPicture(const std::string& path, Dither dither, Readers readers, int stopFd) {
  LoadedPicture loaded = ReadPicture(path, dither, readers, stopFd);
  if (!loaded.error.isEmpty()) {
    loaded.error = QStringLiteral("Cannot load the picture %1: %2")
                       .arg(QString::fromStdString(parport::Abbreviated(path)), loaded.error);
  }
  return loaded;
}

}  // namespace

LoadedPicture LoadPanelPicture(const QString& path, Dither dither) {
  return LoadPicture(QFile::encodeName(path).toStdString(), dither, Readers::kRegularFilesOnly, -1);
}

LoadedPicture LoadPictureFile(const std::string& path, Dither dither, int stopFd) {
  return LoadPicture(path, dither, Readers::kAnyFile, stopFd);
}

QString SavePanelPicture(const QImage& picture, const QString& path) {
  const auto refuse = [&path](const QString& why) {
    return QStringLiteral("Cannot save the picture to %1: %2")
        .arg(QString::fromStdString(parport::Abbreviated(path.toStdString())), why);
  };
  const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
  if (format != "png" && format != "bmp") {
    return refuse(QStringLiteral("the name must end in .png or .bmp, which chooses the format."));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);  // the writer opens it
  QImageWriter writer(&buffer, format);
  if (!writer.write(picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither))) {
    return refuse(writer.errorString() + QStringLiteral(". Nothing was saved."));
  }
  const std::string failure =
      fileio::WriteWholeFile(QFile::encodeName(path).toStdString(), bytes.toStdString());
  if (failure.empty()) return {};
  return refuse(QString::fromLocal8Bit(failure) + QStringLiteral(". Nothing was saved."));
}

}  // namespace display

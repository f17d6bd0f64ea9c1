#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace display {

// How the grey of a picture becomes black and white dots.
enum class Dither {
  // A black and white drawing (nearly every dot near black or near white) is
  // thresholded so that every dot at least a quarter inked turns black: thin
  // lines survive shrinking, and edges stay crisp. Anything with tones, a
  // photo or coloured art, is diffused.
  kAuto,
  kNone,     // threshold at mid-grey: hard edges, no texture
  kOrdered,  // a fixed Bayer pattern: even, regular shading
  kDiffuse,  // error diffusion (Floyd-Steinberg): the most detail in photos
};

// No one of Qt's dithers suits both: diffusion turns the thin lines of a
// shrunk drawing into dotted ones, and a threshold turns a photo into blobs.
inline constexpr Dither kDefaultDither = Dither::kAuto;

// "auto", "none", "ordered" or "diffuse"; nothing for any other word.
std::optional<Dither> DitherFromName(QStringView name);

// The names DitherFromName takes, in order: "auto", "none", ...
QStringList DitherMethods();

// The names DitherFromName takes, for messages: "auto, none, ordered or
// diffuse".
QString DitherNames();

// Turns any picture into a panel picture: 102 × 65, Format_RGB32, every dot
// pure black or pure white. Transparent parts count as white. A black and
// white picture of 102 × 65 or 102 × 64 dots is taken dot for dot. Any other
// picture of that size is thresholded or dithered as it is; a picture of any
// other size is first scaled to fit rows 0 to 63 (those that reach the
// display), keeping its proportions, and centred on white. Shrinking averages;
// enlarging a drawing repeats its dots, so its edges stay hard. A null picture
// gives a white one.
QImage ToPanelPicture(const QImage& image, Dither dither);

// One picture of an animation, and how long it shows before the next.
struct PictureFrame {
  QImage picture;  // a panel picture
  std::chrono::milliseconds delay{0};
};

// A panel picture read from a file, with all its frames where it is an
// animation, or why it could not be.
struct LoadedPicture {
  QImage picture;                    // the first frame; null when error is set
  std::vector<PictureFrame> frames;  // every frame in order, one for a still picture
  QString error;                     // names the file, the cause and the fix
};

// The largest file and picture taken, so that a stray file cannot take the
// panel's memory, and the longest side, libpng's limit; all are checked
// before the picture is decoded.
inline constexpr qint64 kLargestPictureFile = qint64{64} * 1024 * 1024;
inline constexpr qint64 kLargestPictureDots = qint64{50} * 1000 * 1000;
inline constexpr int kLongestPictureSide = 1000 * 1000;

// An animation takes up to this many frames, and all its frames together up
// to this many dots before they are decoded, so that a small file of
// thousands of large frames cannot hold the start for minutes.
inline constexpr int kMostFrames = 1000;
inline constexpr qint64 kLargestAnimationDots = 10 * kLargestPictureDots;

// How long a frame shows whose file gives no delay: a folder's frames, or an
// animation's frames with a delay under kShortestFrameDelay, which browsers
// also show this long. Ten frames a second.
inline constexpr std::chrono::milliseconds kUnknownFrameDelay{100};
inline constexpr std::chrono::milliseconds kShortestFrameDelay{20};

// The formats taken, by name, those of them that Qt's image readers have here:
// "png", "jpeg", ... Qt reads others (TIFF, TGA, MNG, ...) that are not.
QStringList ReadablePictureFormats();

// Reads path in one of the formats taken and turns each of its frames into a
// panel picture with ToPanelPicture, for the running panel (its window, the
// bus): every frame of an animated GIF or WebP, or the PNG and BMP files of a
// folder in name order (as capture: and --frames write them), each read as a
// picture file. A file that is missing, unreadable, not a picture, damaged or
// cut short, too large, or with more than kMostFrames frames gives an error
// instead, as does anything but a regular file or a folder (a FIFO, a device,
// a socket), refused without a read: the panel's thread never waits on it.
LoadedPicture LoadPanelPicture(const QString& path, Dither dither);

// The same for a path given as the system's bytes, such as a command line's,
// whatever their encoding. A FIFO is waited for until its writer sends; an
// exit signal, or stopFd becoming readable, ends the wait with an error.
LoadedPicture LoadPictureFile(const std::string& path, Dither dither, int stopFd = -1);

// Writes the panel picture as a 102 × 65 one-bit file, PNG or BMP by the
// name's extension, as fileio::WriteWholeFile writes files. Returns an empty
// string, or the error naming the file, the cause and the fix.
QString SavePanelPicture(const QImage& picture, const QString& path);

}  // namespace display

/*
 * Turns a series of shown-dot pictures into an animated GIF with giflib. GifTiming picks the
 * pictures that become frames and the 10 ms steps each stays. EncodeDotsGif then writes a
 * two-colour screen and a full first frame. Each later frame holds only the rectangle that differs
 * from the frame before it. GifWrite collects the encoded bytes into a string.
 */
#include "emulator/dots_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "emulator/dots_image.h"

namespace emulator {
namespace {

// The glass and a lit dot on it, as the window paints them at good contrast.
constexpr std::array<GifColorType, 2> kGlassColours{{{0xa0, 0xac, 0x8c}, {0x2c, 0x34, 0x28}}};

// A GIF's delay has 16 bits.
constexpr long kLongestSteps = 65535;

// giflib's output callback: appends each block to the std::string handed to EGifOpen as user data
// and reports every byte as written.
int GifWrite(GifFileType* gif, const GifByteType* bytes, int size) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  return size;
}

struct Rectangle {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Where after differs from before, in dots; a single dot where nothing does.
Rectangle Changed(const ShownDots& before, const ShownDots& after) {
  // The box starts inverted, its left past the right edge and its right before the left, and each
  // differing dot widens it.
  int left = kColumns;
  int right = -1;
  int top = kRows;
  int bottom = -1;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (before.At(column, row) == after.At(column, row)) continue;
      left = std::min(left, column);
      right = std::max(right, column);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
  }
  // With nothing changed, a 1 × 1 frame at the origin still lets the frame be written with its
  // delay.
  if (right < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

bool PutFrame(GifFileType* gif, const ShownDots& dots, const Rectangle& area, int zoom, int steps) {
  GraphicsControlBlock control{};
  // DISPOSE_DO_NOT leaves each frame on the canvas, which is what lets a later frame carry only
  // the changed rectangle.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = steps;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  std::array<GifByteType, 4> extension{};
  EGifGCBToExtension(&control, extension.data());
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, extension.size(), extension.data()) ==
      GIF_ERROR) {
    return false;
  }
  const int width = area.width * zoom;
  if (EGifPutImageDesc(gif, area.left * zoom, area.top * zoom, width, area.height * zoom, false,
                       nullptr) == GIF_ERROR) {
    return false;
  }
  // One scan line in which each dot is repeated zoom times across, then written zoom times per dot
  // row. With zoom 4, an area 3 dots wide gives 12-pixel lines, each written 4 times.
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int row = area.top; row < area.top + area.height; ++row) {
    for (int column = 0; column < area.width; ++column) {
      const GifPixelType index = dots.At(area.left + column, row) ? 1 : 0;
      std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(column) * zoom, zoom, index);
    }
    for (int copy = 0; copy < zoom; ++copy) {
      if (EGifPutLine(gif, line.data(), width) == GIF_ERROR) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<GifFrame> GifTiming(const std::vector<TimedDots>& pictures) {
  std::vector<GifFrame> frames;
  // Recorded delays are used only if every picture has a time. A single picture without one makes
  // every frame untimed.
  const bool timed = std::all_of(pictures.begin(), pictures.end(),
                                 [](const TimedDots& picture) { return picture.time.has_value(); });
  // Counted from the start in whole steps, so that rounding never adds up.
  const auto step = [&](std::size_t i) {
    // Seconds to whole steps from the start: 0.123 s is step 12.
    return std::lround(*pictures[i].time * kGifStepsPerSecond);
  };
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // The last picture is always a frame of kLastFrameSteps, even when the pictures have times.
    if (i + 1 == pictures.size()) {
      frames.push_back({i, kLastFrameSteps});
    } else if (!timed) {
      frames.push_back({i, kUntimedFrameSteps});
    } else if (step(i + 1) > step(i)) {
      // A placeholder of 0 steps, filled in by the loop below.
      frames.push_back({i, 0});
    }
  }
  // A picture left out gave its steps to the next one, which was shown
  // from its own time: the frame before it stays that much longer.
  if (timed) {
    for (std::size_t f = 0; f + 1 < frames.size(); ++f) {
      // Each delay is the step gap to the next kept frame, capped at 65535. The loop stops before
      // the last frame, which keeps kLastFrameSteps. Kept pictures at steps 10, 25 and 40 get 15
      // and 15.
      frames[f].steps = static_cast<int>(
          std::min<long>(kLongestSteps, step(frames[f + 1].picture) - step(frames[f].picture)));
    }
  }
  return frames;
}

std::string EncodeDotsGif(const std::vector<TimedDots>& pictures, int zoom) {
  // No pictures or a zoom below 1 give empty bytes, which SaveEncoded reports as an encoding
  // failure.
  if (pictures.empty() || zoom < 1) return {};
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, GifWrite, &error);
  if (gif == nullptr) return {};
  const auto close = [](GifFileType* file) {
    int ignored = 0;
    EGifCloseFile(file, &ignored);
  };
  // Closes the file on every early return. It is released below so that the result of the final
  // close can be checked.
  std::unique_ptr<GifFileType, decltype(close)> open(gif, close);
  // Asks for GIF89, the version that carries the graphics control extension holding each delay.
  EGifSetGifVersion(gif, true);
  std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> colours(
      GifMakeMapObject(kGlassColours.size(), kGlassColours.data()), GifFreeMapObject);
  if (colours == nullptr ||
      EGifPutScreenDesc(gif, kColumns * zoom, kRows * zoom, 1, 0, colours.get()) == GIF_ERROR) {
    return {};
  }
  const ShownDots* shown = nullptr;
  for (const GifFrame& frame : GifTiming(pictures)) {
    const ShownDots& dots = pictures[frame.picture].dots;
    const Rectangle area =
        shown == nullptr ? Rectangle{0, 0, kColumns, kRows} : Changed(*shown, dots);
    if (!PutFrame(gif, dots, area, zoom, frame.steps)) return {};
    // Points into pictures, which stays unchanged for the whole loop.
    shown = &dots;
  }
  if (EGifCloseFile(open.release(), &error) == GIF_ERROR) return {};
  return bytes;
}

std::string SaveDotsGif(const std::vector<TimedDots>& pictures, int zoom, const std::string& path) {
  return SaveEncoded(EncodeDotsGif(pictures, zoom), path, "GIF");
}

}  // namespace emulator

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "emulator/controller_model.h"

namespace emulator {

// One picture of an animation and when it began to show, in seconds from the
// start of the recording; none where the recording has no time.
struct TimedDots {
  ShownDots dots;
  std::optional<double> time;
};

// How long a GIF shows each picture, in its steps of 10 ms.
inline constexpr int kGifStepsPerSecond = 100;
inline constexpr int kLastFrameSteps = 100;    // the last picture stays 1 s
inline constexpr int kUntimedFrameSteps = 10;  // 100 ms each without times
inline constexpr int kDefaultGifZoom = 4;

// The pictures the GIF shows and how many of its steps each stays: the
// recorded delays, where every picture has a time; a picture shown for less
// than one step is left out, the next one taking its place.
struct GifFrame {
  std::size_t picture;  // into the pictures given
  int steps;
};
[[nodiscard]] std::vector<GifFrame> GifTiming(const std::vector<TimedDots>& pictures);

// The pictures as the bytes of an animated GIF (giflib) that plays once,
// each dot a square of zoom × zoom pixels in the glass's colours; empty if
// there are none or giflib failed. After the first, a frame holds only the
// rectangle that changed.
[[nodiscard]] std::string EncodeDotsGif(const std::vector<TimedDots>& pictures, int zoom);

// Writes that GIF to path as fileio::WriteWholeFile writes files. Returns why
// it failed, or empty.
[[nodiscard]] std::string SaveDotsGif(const std::vector<TimedDots>& pictures, int zoom,
                                      const std::string& path);

}  // namespace emulator

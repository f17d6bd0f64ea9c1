#pragma once

#include <QImage>
#include <string>

#include "emulator/controller_model.h"

namespace emulator {

// The shown dots as a picture, one pixel per dot: 102 × 65, dark dots black
// and the rest white (QImage::Format_Mono).
QImage DotsImage(const ShownDots& dots);

// The same picture as the bytes of a one-bit PNG file; empty if it could not
// be encoded. What the capture back end writes its frames with, and so made
// with libpng alone: the last frame of a run can come from an exit hook, when
// Qt's image writers may already be gone.
std::string EncodeDotsPng(const ShownDots& dots);

// Writes the dots as that PNG file to path (its bytes as given, whatever their
// encoding), as fileio::WriteWholeFile writes files. Returns why it failed,
// or empty.
std::string SaveDotsPng(const ShownDots& dots, const std::string& path);

// Writes bytes, a picture encoded as format ("PNG"; empty where encoding
// failed), to path as fileio::WriteWholeFile writes files. Returns why it
// failed, or empty.
std::string SaveEncoded(const std::string& bytes, const std::string& path, const char* format);

}  // namespace emulator

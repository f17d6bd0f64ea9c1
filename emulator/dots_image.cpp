/*
 * Renders shown dots at one pixel per dot, as a mono QImage or as PNG bytes from libpng's
 * simplified API. SaveEncoded writes encoded bytes to a file and turns any failure into a message
 * naming the abbreviated path.
 */
#include "emulator/dots_image.h"

#include <png.h>

#include <QColor>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fileio/whole_file.h"
#include "parport/abbreviated.h"

namespace emulator {

QImage DotsImage(const ShownDots& dots) {
  QImage image(kColumns, kRows, QImage::Format_Mono);
  image.setColorTable({QColor(Qt::white).rgb(), QColor(Qt::black).rgb()});
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      image.setPixel(column, row, dots.At(column, row) ? 1 : 0);
    }
  }
  return image;
}

std::string EncodeDotsPng(const ShownDots& dots) {
  // One byte per dot, row by row, an index into the colour map: 0 is white,
  // 1 black. libpng packs two entries into one bit a dot.
  std::array<std::uint8_t, static_cast<std::size_t>(kColumns) * kRows> indices{};
  // dark and indices share the same row-major order (row × 102 + column), so the copy goes index
  // by index.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = dots.dark[i] ? 1 : 0;
  constexpr std::array<std::uint8_t, 6> kColours{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kColumns;
  image.height = kRows;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 2;
  // The first call, with no buffer, only reports the size needed. The second writes into a buffer
  // of that size and sets size to what it wrote, which the resize keeps.
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), 0, kColours.data()) ==
      0) {
    return {};
  }
  std::string bytes(size, '\0');
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, indices.data(), 0,
                                kColours.data()) == 0) {
    return {};
  }
  bytes.resize(size);
  return bytes;
}

std::string SaveEncoded(const std::string& bytes, const std::string& path, const char* format) {
  // Empty bytes mean encoding failed. This is reported before the file is touched.
  if (bytes.empty()) return "cannot encode " + parport::Abbreviated(path) + " as " + format;
  const std::string failure = fileio::WriteWholeFile(path, bytes);
  return failure.empty() ? std::string()
                         : "cannot write " + parport::Abbreviated(path) + ": " + failure;
}

std::string SaveDotsPng(const ShownDots& dots, const std::string& path) {
  return SaveEncoded(EncodeDotsPng(dots), path, "PNG");
}

}  // namespace emulator

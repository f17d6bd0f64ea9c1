#include "emulator/dots_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>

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
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!DotsImage(dots).save(&buffer, "PNG")) return {};
  return bytes.toStdString();
}

}  // namespace emulator

#include "replay/dots_image.h"

#include <QFile>
#include <QImageWriter>
#include <stdexcept>

namespace replay {

QImage DotsImage(const emulator::ControllerModel& controller) {
  QImage image(emulator::kColumns, emulator::kRows, QImage::Format_Grayscale8);
  for (int row = 0; row < emulator::kRows; ++row) {
    uchar* line = image.scanLine(row);
    for (int column = 0; column < emulator::kColumns; ++column) {
      line[column] = controller.DotShown(column, row) ? 0 : 255;
    }
  }
  return image;
}

void SaveDotsPng(const emulator::ControllerModel& controller, const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
  }
  QImageWriter writer(&file, "png");
  if (!writer.write(DotsImage(controller))) {
    throw std::runtime_error("cannot write " + path + ": " + writer.errorString().toStdString());
  }
}

}  // namespace replay

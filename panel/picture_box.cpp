#include "panel/picture_box.h"

#include <QPainter>

#include "display/geometry.h"

namespace panel {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  picture_ = QImage(display::kPictureColumns, display::kPictureRows, QImage::Format_RGB32);
  picture_.fill(Qt::white);
}

void PictureBox::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void PictureBox::Change(const std::function<void(QImage&)>& draw) {
  draw(picture_);
  update();
}

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

}  // namespace panel

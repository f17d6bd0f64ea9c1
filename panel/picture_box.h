#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace panel {

// Holds the panel picture and shows it at its own size at the top-left corner.
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  [[nodiscard]] const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);

  // Draws into the picture; the box repaints afterwards.
  void Change(const std::function<void(QImage&)>& draw);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace panel

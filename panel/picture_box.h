#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

#include "display/picture_file.h"

class QAction;

namespace panel {

// Holds the panel picture and shows it at its own size at the top-left corner.
// A picture file dropped on it, or chosen with "Load picture…" from its
// context menu, replaces the picture; "Save picture…" writes it to a file.
// Loading sends nothing: the picture reaches the display with "Draw".
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  [[nodiscard]] const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);

  // Draws into the picture; the box repaints afterwards.
  void Change(const std::function<void(QImage&)>& draw);

  // How pictures loaded from files are turned into dots; kDefaultDither
  // unless set.
  void SetDither(display::Dither dither) { dither_ = dither; }

  // Replaces the picture with the file at path, converted with the dither
  // set. Returns an empty string, or the error, leaving the picture as it was.
  QString LoadFile(const QString& path);

  // The context menu's "Load picture…" and "Save picture…".
  [[nodiscard]] QAction* LoadAction() const { return load_; }
  [[nodiscard]] QAction* SaveAction() const { return save_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // LoadFile, with a failure told on stderr and in an error box.
  void LoadFileAndReport(const QString& path);
  void AskAndLoad();
  void AskAndSave();

  QImage picture_;
  display::Dither dither_ = display::kDefaultDither;
  QAction* load_;
  QAction* save_;
};

}  // namespace panel

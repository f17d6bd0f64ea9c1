#include "panel/picture_box.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "display/picture_file.h"
#include "panel/application.h"
#include "panel/panel_model.h"

namespace panel {
namespace {

// The one local file a drag carries, or an empty string.
QString DraggedFile(const QMimeData* data) {
  if (data == nullptr || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

void Report(const QString& error) {
  Application::PrintError(error);
  Application::ShowErrorBox(error);
}

}  // namespace

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent),
      load_(new QAction(QStringLiteral("Load picture…"), this)),
      save_(new QAction(QStringLiteral("Save picture…"), this)) {
  setAcceptDrops(true);
  // The menu's actions live on the box itself; they add no control to the window.
  addAction(load_);
  addAction(save_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  setAccessibleName(QStringLiteral("Picture"));
  setAccessibleDescription(QStringLiteral(
      "The 102 × 65 dot picture that Draw sends. Drop a picture file here to load it, or use "
      "the context menu to load or save one."));
  connect(load_, &QAction::triggered, this, &PictureBox::AskAndLoad);
  connect(save_, &QAction::triggered, this, &PictureBox::AskAndSave);
}

void PictureBox::Show(PanelModel& model) {
  model_ = &model;
  connect(model_, &PanelModel::PictureChanged, this, qOverload<>(&QWidget::update));
  update();
}

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawImage(0, 0, model_->Picture());
}

void PictureBox::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void PictureBox::dropEvent(QDropEvent* event) {
  const QString path = DraggedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  LoadFileAndReport(path);
}

void PictureBox::LoadFileAndReport(const QString& path) {
  const QString error = model_->LoadPicture(path);
  if (!error.isEmpty()) Report(error);
}

void PictureBox::AskAndLoad() {
  QStringList patterns;
  for (const QString& format : display::ReadablePictureFormats())
    patterns << QStringLiteral("*.") + format;
  const QString path = QFileDialog::getOpenFileName(
      this, QStringLiteral("Load picture"), QString(),
      QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QChar(' '))));
  if (!path.isEmpty()) LoadFileAndReport(path);
}

void PictureBox::AskAndSave() {
  QFileDialog dialog(this, QStringLiteral("Save picture"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const QString png = QStringLiteral("PNG picture (*.png)");
  dialog.setNameFilters({png, QStringLiteral("BMP picture (*.bmp)")});
  dialog.setDefaultSuffix(QStringLiteral("png"));
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, png](const QString& filter) {
    dialog.setDefaultSuffix(filter == png ? QStringLiteral("png") : QStringLiteral("bmp"));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString error = model_->SavePicture(dialog.selectedFiles().front());
  if (!error.isEmpty()) Report(error);
}

}  // namespace panel

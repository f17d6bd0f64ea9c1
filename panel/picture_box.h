#pragma once

#include <QString>
#include <QWidget>

class QAction;

namespace panel {

class PanelModel;

// Shows the panel picture of a panel model at its own size at the top-left
// corner. A picture file dropped on it, or chosen with "Load picture…" from
// its context menu, replaces the picture; "Save picture…" writes it to a file.
// Loading sends nothing: the picture reaches the display with "Draw".
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // Shows model's picture from now on, repainted whenever it changes; called
  // once, before the box is first shown.
  void Show(PanelModel& model);

  // The context menu's "Load picture…" and "Save picture…".
  [[nodiscard]] QAction* LoadAction() const { return load_; }
  [[nodiscard]] QAction* SaveAction() const { return save_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Loads the file into the model, a failure told on stderr and in an error box.
  void LoadFileAndReport(const QString& path);
  void AskAndLoad();
  void AskAndSave();

  PanelModel* model_ = nullptr;
  QAction* load_;
  QAction* save_;
};

}  // namespace panel

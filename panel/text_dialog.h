#pragma once

#include <QDialog>
#include <vector>

#include "panel/panel_operations.h"
#include "ui_text_dialog.h"

namespace panel {

// "Text…" of the window's context menu: asks for a text, its face and its
// size, and gives them as the words a list would write for them.
class TextDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TextDialog(QWidget* parent = nullptr);

  // font=, size= where one is chosen, and text=, in that order.
  [[nodiscard]] std::vector<OperationWord> Words() const;

  [[nodiscard]] const Ui::TextDialog& Controls() const { return ui_; }

 private:
  Ui::TextDialog ui_{};
};

}  // namespace panel

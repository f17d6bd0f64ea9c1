#pragma once

#include <QMenu>

#include "panel/panel_operations.h"

namespace panel {

class PanelModel;

// The window's context menu of the operations that have no control, built
// from the operations table: a row's place says where it goes (the display
// modes in a submenu of their own), a word with names becomes a submenu of
// them, a text word "Text…", which asks for it. Each entry runs its words
// on model as a list of its own; its tooltip says what it sends.
class OperationsMenu : public QMenu {
  Q_OBJECT

 public:
  OperationsMenu(PanelModel& model, QWidget* parent);

 private:
  // An entry that runs one word, spelled as a list writes it.
  QAction* WordEntry(QMenu& menu, const QString& caption, const OperationWord& word,
                     const QString& spelled);
  void AskForText();

  PanelModel& model_;
};

}  // namespace panel

/*
 * Builds the Operations menu from the operation table, each row placed in the menu becoming
 * entries that run a prefilled OperationWord on the panel model as a one-word list. Mode rows
 * gather in a "Display mode" submenu made at the first of them, choice rows get a submenu with one
 * entry per choice, text rows open a TextDialog whose words run as one list, and times rows play
 * without end. A refusal from RunList is both printed and shown in an error box.
 */
#include "panel/operations_menu.h"

#include <string>
#include <vector>

#include "panel/application.h"
#include "panel/operation_text.h"
#include "panel/panel_model.h"
#include "panel/panel_operations.h"
#include "panel/text_dialog.h"

namespace panel {
namespace {

// The same text serves hover, the status bar and What's This help.
void Describe(QAction& action, const QString& tip) {
  action.setToolTip(tip);
  action.setStatusTip(tip);
  action.setWhatsThis(tip);
}

// Runs words as one list; a refusal is told as an error that escaped a
// handler is.
void Run(PanelModel& model, const std::vector<OperationWord>& words) {
  // Only the refusal of the result is used; a good list shows nothing here.
  const std::string refused = RunList(words, model).refused;
  if (refused.empty()) return;
  const QString error = QString::fromStdString(refused);
  Application::PrintError(error);
  Application::ShowErrorBox(error);
}

QMenu* Submenu(QMenu& parent, const QString& title) {
  QMenu* submenu = parent.addMenu(title);
  // Without this, the tips that Describe sets on submenu entries would not show on hover.
  submenu->setToolTipsVisible(true);
  submenu->setAccessibleName(title);
  return submenu;
}

}  // namespace

OperationsMenu::OperationsMenu(PanelModel& model, QWidget* parent) : QMenu(parent), model_(model) {
  setObjectName(QStringLiteral("OperationsMenu"));
  setAccessibleName(QStringLiteral("Operations"));
  setToolTipsVisible(true);
  QMenu* modes = nullptr;
  for (const Operation& row : Operations()) {
    const QString word = FromView(row.word);
    const QString caption = FromView(row.caption);
    if (row.menu == MenuPlace::kModes) {
      // Made at the first mode row, so no empty submenu appears and it sits where that row falls
      // in the table.
      if (modes == nullptr) modes = Submenu(*this, QStringLiteral("Display mode"));
      WordEntry(*modes, caption, {.operation = &row}, word);
    } else if (row.menu == MenuPlace::kMenu && row.value == ValueKind::kChoice) {
      QMenu* names = Submenu(*this, caption);
      for (std::size_t i = 0; i < row.choices.size(); ++i) {
        const QString name = FromView(row.choices[i]);
        // The number is the choice's index, as ReadValue stores for the typed "word=name", which
        // is also the spelling the tip shows.
        WordEntry(*names, name, {.operation = &row, .number = static_cast<int>(i)},
                  word + QLatin1Char('=') + name);
      }
    } else if (row.menu == MenuPlace::kMenu && row.value == ValueKind::kText) {
      // A text row has no value to prefill, so its entry asks for one instead of running a word.
      QAction* entry = addAction(caption, this, &OperationsMenu::AskForText);
      Describe(*entry, OperationTip(QString::fromStdString(row.Synopsis()), row));
    } else if (row.menu == MenuPlace::kMenu && row.value == ValueKind::kTimes) {
      // In the window a play goes on until "Stop", or a word that writes memory.
      WordEntry(*this, caption, {.operation = &row, .unlimited = true},
                word + QStringLiteral("=loop"));
    } else if (row.menu == MenuPlace::kMenu) {
      WordEntry(*this, caption, {.operation = &row}, word);
    }
  }
}

QAction* OperationsMenu::WordEntry(QMenu& menu, const QString& caption, const OperationWord& word,
                                   const QString& spelled) {
  // The word is captured by value, but its operation pointer must stay valid for as long as the
  // entry can be triggered.
  QAction* entry = menu.addAction(caption, this, [this, word] { Run(model_, {word}); });
  Describe(*entry, OperationTip(spelled, *word.operation));
  return entry;
}

void OperationsMenu::AskForText() {
  TextDialog dialog(parentWidget());
  // A rejected dialog runs nothing.
  if (dialog.exec() == QDialog::Accepted) Run(model_, dialog.Words());
}

}  // namespace panel

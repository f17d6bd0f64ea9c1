#include "panel/text_dialog.h"

#include <QFontDatabase>

namespace panel {

TextDialog::TextDialog(QWidget* parent) : QDialog(parent) {
  ui_.setupUi(this);
  // The built-in font first, its item's data empty; then the installed families.
  ui_.FaceBox->addItem(QStringLiteral("Built-in pixel font (6 x 8)"), QString());
  for (const QString& family : QFontDatabase::families()) ui_.FaceBox->addItem(family, family);
}

std::vector<OperationWord> TextDialog::Words() const {
  const QString family = ui_.FaceBox->currentData().toString();
  std::vector<OperationWord> words;
  words.push_back({.operation = FindOperation("font"),
                   .text = family.isEmpty() ? std::string(kBuiltinFont) : family.toStdString()});
  if (ui_.SizeBox->value() > 0) {
    words.push_back({.operation = FindOperation("size"), .number = ui_.SizeBox->value()});
  }
  words.push_back(
      {.operation = FindOperation("text"), .text = ui_.TextEdit->toPlainText().toStdString()});
  return words;
}

}  // namespace panel

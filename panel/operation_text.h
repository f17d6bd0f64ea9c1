#pragma once

#include <QString>
#include <string_view>

#include "panel/panel_operations.h"

namespace panel {

// A text of the tables (a word, a help line, a caption) as Qt text.
inline QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a control or a menu entry tells it sends: the word as spelled, such
// as "pattern=checker", and its row's help.
inline QString OperationTip(const QString& spelled, const Operation& row) {
  return spelled + QStringLiteral(": ") + FromView(row.help);
}

}  // namespace panel

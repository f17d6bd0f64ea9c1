#pragma once

#include <QString>

namespace panel {

// "Usage: lcdpanel [--port SETTING] ...", wrapped at 79 columns with the
// options lined up after the program's name.
QString UsageLine(const QString& program);

// The whole of --help: the usage, the options, the operations of --do and
// --send, the port settings and the exit codes, each list read from its table.
QString HelpText(const QString& program);

}  // namespace panel

#include "panel/help_text.h"

#include <QStringList>
#include <array>

#include "panel/exit_codes.h"
#include "panel/operation_text.h"
#include "panel/operation_words.h"
#include "panel/program_options.h"
#include "portio/port_setting.h"

namespace panel {
namespace {

struct ExitCodeText {
  int code;
  const char* meaning;
};

constexpr std::array<ExitCodeText, 5> kExitCodes{{
    {kExitNormal,
     "a normal run: the window was closed, or SIGTERM, SIGINT or SIGHUP ended it in order; also "
     "--help, --version, --list-ports, a replay played to its end and --do run to its end"},
    {kExitRefused,
     "the start was refused: a port setting or file (the --picture file among them) that "
     "cannot be used, no display or Qt platform where a window was to open, a recording that "
     "cannot be replayed, or the program's own resources could not be set up; nothing was "
     "written to any port. Also where --do ran but its --png picture could not be written: "
     "its operations were sent"},
    {kExitUsage,
     "a command-line usage error: an unknown option, a stray argument, a missing or unusable "
     "value (an unknown dither method or operation among them), options that do not go "
     "together; nothing was opened"},
    {kExitRecordIncomplete,
     "the run ended in order (data lines low last), but a record (trace:, vcd:, capture:) lost "
     "writes or frames and is incomplete"},
    {kExitPortWritesLost,
     "the run ended, but a real port (parallel port, USB adapter, GPIO lines) reported write "
     "failures: the display missed writes; wins over 3"},
}};

constexpr int kTextWidth = 79;
constexpr int kTermWidth = 20;  // where descriptions start in the help's lists

// term, then text wrapped at kTextWidth and indented to kTermWidth; a term too
// wide for its column gets a line of its own.
QString ListItem(const QString& term, const QString& text) {
  const QString indent(kTermWidth, QLatin1Char(' '));
  QString result;
  QString line = QStringLiteral("  ") + term;
  if (line.size() >= kTermWidth - 1) {
    result = line + QLatin1Char('\n');
    line = indent;
  } else {
    line = line.leftJustified(kTermWidth);
  }
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (line.size() > kTermWidth && line.size() + 1 + word.size() > kTextWidth) {
      result += line + QLatin1Char('\n');
      line = indent;
    }
    if (line.size() > kTermWidth) line += QLatin1Char(' ');
    line += word;
  }
  return result + line + QLatin1Char('\n');
}

// An operation as the help lists it: a number's range follows its line.
QString OperationText(const Operation& operation) {
  QString text = FromView(operation.help);
  if (operation.value == ValueKind::kNumber || operation.value == ValueKind::kTimes ||
      operation.value == ValueKind::kRate) {
    text += QStringLiteral("; N from %1 to %2")
                .arg(operation.range.minimum)
                .arg(operation.range.maximum);
  }
  return text;
}

}  // namespace

QString UsageLine(const QString& program) {
  const QString start = QStringLiteral("Usage: ") + program;
  const QString indent(start.size(), QLatin1Char(' '));
  QString text;
  QString line = start;
  for (const ProgramOption& option : ProgramOptions()) {
    if (option.hidden) continue;
    const QString item = QStringLiteral(" [") + option.Synopsis() + ']';
    if (line.size() > start.size() && line.size() + item.size() > kTextWidth) {
      text += line + QLatin1Char('\n');
      line = indent;
    }
    line += item;
  }
  return text + line + QLatin1Char('\n');
}

QString HelpText(const QString& program) {
  QString text = UsageLine(program) +
                 QStringLiteral(
                     "\n"
                     "A control panel for a 102 x 65 graphic LCD on the PC parallel port, an FTDI\n"
                     "USB adapter, GPIO lines or SPI. Without the hardware it drives an emulated\n"
                     "display that shows what the LCD would show.\n"
                     "\n"
                     "Options:\n");
  for (const ProgramOption& option : ProgramOptions()) {
    if (option.hidden) continue;
    QStringList names;
    for (const QString& name : option.names) {
      names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    QString term = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty()) term += QLatin1Char(' ') + option.valueName;
    text += ListItem(term, option.description);
  }
  text += QStringLiteral(
      "\nOperations, for --do and --send: each does what its control in the window\n"
      "does. A word's name is taken in any case; its value as written, blanks around\n"
      "it cut; a number in decimal or in hex (vop=0xB3). A text with a comma goes in\n"
      "double quotes, text=\"a, b\"; in a text, \\n is a new line, \\\" a quote and\n"
      "\\\\ a backslash. font=, size=, x= and y= hold for the later texts of the same\n"
      "list.\n");
  for (const Operation& operation : Operations()) {
    text += ListItem(QString::fromStdString(operation.Synopsis()), OperationText(operation));
  }
  text += QStringLiteral("\nPort settings, for --port and the environment variable ") +
          QString::fromLatin1(portio::kPortVariable) + QStringLiteral(":\n");
  for (const portio::PortForm& form : portio::PortForms()) {
    text += ListItem(QString::fromStdString(form.form), FromView(form.meaning));
  }
  text += ListItem(QStringLiteral("A,B,..."), QStringLiteral("several of them: every write goes to "
                                                             "each, in the order given"));
  text += QStringLiteral("\nExit codes:\n");
  for (const ExitCodeText& exit : kExitCodes) {
    text += ListItem(QString::number(exit.code), QString::fromUtf8(exit.meaning));
  }
  text += QStringLiteral(
      "\nQt's own options (-platform, -style, -reverse ...) are passed to Qt.\n"
      "More in the manual page, lcdpanel(1).\n");
  return text;
}

}  // namespace panel

#include "panel/command_line.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QFileInfo>
#include <array>
#include <vector>

#include "panel/bus_client.h"
#include "panel/output_paths.h"
#include "parport/quoted.h"
#include "portio/port_list.h"
#include "portio/port_setting.h"
#include "replay/headless_replay.h"

namespace panel {
namespace {

// The parser is given each byte of the command line as one Latin-1
// character, so that paths and settings keep their bytes whatever their
// encoding; these turn a value back into those bytes, or into text to show,
// or into text a message echoes, its control characters escaped.
std::string Bytes(const QString& value) { return value.toLatin1().toStdString(); }
QString Shown(const QString& value) { return QString::fromLocal8Bit(value.toLatin1()); }
QString Echoed(const QString& value) {
  return QString::fromStdString(parport::Escaped(Bytes(value)));
}

// Every option of the program, in the order the help lists them. Adding one is
// a row here, a field in CommandLine and a line in ParseCommandLine.
struct OptionSpec {
  QStringList names;
  QString valueName;  // empty for a switch
  QString description;
};

const std::vector<OptionSpec>& Options() {
  static const std::vector<OptionSpec> options{
      {{QStringLiteral("port")},
       QStringLiteral("SETTING"),
       QStringLiteral("where the port writes go, in the forms below; wins over LCDPANEL_PORT")},
      {{QStringLiteral("picture")},
       QStringLiteral("FILE"),
       QStringLiteral("start with the picture in FILE instead of the built-in one, in any format "
                      "Qt reads (PNG, BMP, PBM, JPEG, GIF, SVG ...); \"Draw\" sends it")},
      {{QStringLiteral("dither")},
       QStringLiteral("METHOD"),
       QStringLiteral("how pictures become black and white dots: ") + display::DitherNames() +
           QStringLiteral("; auto, the default, keeps drawings crisp and diffuses photos")},
      {{QStringLiteral("do")},
       QStringLiteral("OPERATIONS"),
       QStringLiteral("run the panel's operations without a window or a display, in order, and "
                      "exit: a comma-separated list of ") +
           QString::fromStdString(OperationWords(PauseWords::kAllowed)) +
           QStringLiteral("; may be given more than once. A list run to its end leaves the "
                          "display showing what was sent")},
      {{QStringLiteral("send")},
       QStringLiteral("OPERATIONS"),
       QStringLiteral("run the operations, words as for --do but pause, on the panel that runs "
                      "in this desktop session (through the session bus) and exit when they are "
                      "done")},
      {{QStringLiteral("list-ports")},
       {},
       QStringLiteral("list the ports of this machine, whether this user may open them and what "
                      "auto takes, then exit")},
      {{QStringLiteral("replay")},
       QStringLiteral("FILE"),
       QStringLiteral("play a trace, VCD or sigrok .sr recording into the emulated display and "
                      "show it in a window, with a timeline of its frames; no port is opened")},
      {{QStringLiteral("png")},
       QStringLiteral("OUT"),
       QStringLiteral(
           "with --replay: play it without a window or a display, print the decoded "
           "log to stdout and write the last picture the display showed while it was "
           "on to OUT as a 102 x 65 PNG; with --do: the emulated display's dots after the "
           "operations. OUT - is standard output")},
      {{QStringLiteral("png-end")},
       QStringLiteral("OUT"),
       QStringLiteral("with --replay: as --png, but the dots of the end state, dark or not")},
      {{QStringLiteral("frames")},
       QStringLiteral("DIR"),
       QStringLiteral("with --replay: as --png, but every change of the shown dots as a numbered "
                      "PNG in DIR, as capture:DIR writes them")},
      {{QStringLiteral("map")},
       QStringLiteral("PINMAP"),
       QStringLiteral(
           "with --replay: which signal of a capture (VCD, .sr) carries which line, such as "
           "SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2; our own VCD files need none")},
      {{QStringLiteral("h"), QStringLiteral("help")},
       {},
       QStringLiteral("show this help and exit")},
      {{QStringLiteral("v"), QStringLiteral("version")},
       {},
       QStringLiteral("show the version and exit")},
  };
  return options;
}

// Qt's own options, which the application object takes out of the arguments
// (the desktop's session manager restarts programs with -session). Accepted
// here only so that they are not refused.
struct QtOption {
  const char* name;
  bool takesValue;
};

constexpr std::array<QtOption, 22> kQtOptions{{
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"reverse", false},
    {"session", true},         {"style", true},
    {"stylesheet", true},      {"widgetcount", false},
    {"qmljsdebugger", true},   {"testability", false},
    {"display", true},         {"name", true},
    {"visual", true},          {"nograb", false},
    {"dograb", false},         {"geometry", true},
    {"title", true},           {"icon", true},
}};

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
     "written to any port"},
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

QString Synopsis(const OptionSpec& option) {
  QString text = QStringLiteral("--") + option.names.back();
  if (!option.valueName.isEmpty()) text += QLatin1Char(' ') + option.valueName;
  return text;
}

// "Usage: lcdpanel [--port SETTING] ...", wrapped at kTextWidth with the
// options lined up after the program's name.
QString UsageLine(const QString& program) {
  const QString start = QStringLiteral("Usage: ") + program;
  const QString indent(start.size(), QLatin1Char(' '));
  QString text;
  QString line = start;
  for (const OptionSpec& option : Options()) {
    const QString item = QStringLiteral(" [") + Synopsis(option) + ']';
    if (line.size() > start.size() && line.size() + item.size() > kTextWidth) {
      text += line + QLatin1Char('\n');
      line = indent;
    }
    line += item;
  }
  return text + line + QLatin1Char('\n');
}

QString HelpText(const QString& program) {
  QString text =
      UsageLine(program) +
      QStringLiteral(
          "\n"
          "A control panel for a 102 x 65 graphic LCD on the PC parallel port. Without\n"
          "the hardware it drives an emulated display that shows what the LCD would show.\n"
          "\n"
          "Options:\n");
  for (const OptionSpec& option : Options()) {
    QStringList names;
    for (const QString& name : option.names) {
      names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    QString term = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty()) term += QLatin1Char(' ') + option.valueName;
    text += ListItem(term, option.description);
  }
  text += QStringLiteral("\nPort settings, for --port and the environment variable ") +
          QString::fromLatin1(portio::kPortVariable) + QStringLiteral(":\n");
  for (const portio::PortForm& form : portio::PortForms()) {
    text += ListItem(
        QString::fromStdString(form.form),
        QString::fromUtf8(form.meaning.data(), static_cast<qsizetype>(form.meaning.size())));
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

CommandLine UsageError(CommandLine command, const QString& error) {
  command.action = CommandLine::Action::kUsageError;
  command.error = error;
  return command;
}

// Options that act on a port or on the panel: a replay drives neither, so
// they are refused beside --replay rather than quietly left unused.
constexpr std::array<const char*, 5> kNotWithReplay{"port", "list-ports", "picture", "dither",
                                                    "do"};

// Reads --replay, its outputs and --map into command; the complaint when they do not
// go together or a value cannot be used.
std::optional<QString> ReadReplay(const QCommandLineParser& parser, CommandLine& command) {
  const auto option = [](const char* name) { return QStringLiteral("--") + QLatin1String(name); };
  if (!parser.isSet(QStringLiteral("replay"))) {
    for (const char* name : {"png-end", "frames", "map"}) {
      if (parser.isSet(QLatin1String(name))) {
        return option(name) + QStringLiteral(" goes with --replay FILE.");
      }
    }
    if (parser.isSet(QStringLiteral("png")) && !parser.isSet(QStringLiteral("do"))) {
      return QStringLiteral("--png goes with --replay FILE or --do OPERATIONS.");
    }
    return std::nullopt;
  }
  for (const char* name : kNotWithReplay) {
    if (parser.isSet(QLatin1String(name))) {
      return QStringLiteral(
                 "--replay plays a recording into the emulated display and drives no "
                 "port, so it does not go with ") +
             option(name) + '.';
    }
  }
  command.replay = Bytes(parser.value(QStringLiteral("replay")));
  command.outputs.pngEnd = Bytes(parser.value(QStringLiteral("png-end")));
  command.outputs.frames = Bytes(parser.value(QStringLiteral("frames")));
  if (parser.isSet(QStringLiteral("map"))) {
    try {
      command.signalNames = replay::ParsePinMap(Bytes(parser.value(QStringLiteral("map"))));
    } catch (const replay::PinMapError& e) {
      return QString::fromStdString(e.what());
    }
  }
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // Qt's options are written with one dash (-platform), so one dash starts a
  // long option; -h and -v are the same either way.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const OptionSpec& option : Options()) {
    parser.addOption(QCommandLineOption(option.names, option.description, option.valueName));
  }
  for (const QtOption& option : kQtOptions) {
    QCommandLineOption qt(QString::fromLatin1(option.name), QString(),
                          option.takesValue ? QStringLiteral("value") : QString());
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }

  CommandLine command;
  if (!arguments.isEmpty()) command.program = Shown(QFileInfo(arguments.first()).fileName());
  if (!parser.parse(arguments)) return UsageError(command, Echoed(parser.errorText()));
  if (!parser.positionalArguments().isEmpty()) {
    return UsageError(command, QStringLiteral("Unexpected argument '") +
                                   Echoed(parser.positionalArguments().first()) +
                                   QStringLiteral("'."));
  }
  for (const OptionSpec& option : Options()) {
    const QString& name = option.names.back();
    if (!option.valueName.isEmpty() && name != QLatin1String("do") &&
        parser.values(name).size() > 1) {
      return UsageError(command, QStringLiteral("--") + name +
                                     QStringLiteral(" is given more than once: give it once."));
    }
  }
  for (const char* name : {"replay", "png", "png-end", "frames", "map", "do", "send"}) {
    if (parser.isSet(QLatin1String(name)) && parser.value(QLatin1String(name)).isEmpty()) {
      return UsageError(command, QStringLiteral("--") + QLatin1String(name) +
                                     QStringLiteral(" is given an empty value."));
    }
  }
  if (parser.isSet(QStringLiteral("port"))) {
    command.port = Bytes(parser.value(QStringLiteral("port")));
  }
  command.qtPlatform = Bytes(parser.value(QStringLiteral("platform")));
  command.qtDisplay = Bytes(parser.value(QStringLiteral("display")));
  command.qtPlatformPluginPath = Bytes(parser.value(QStringLiteral("platformpluginpath")));
  command.outputs.png = Bytes(parser.value(QStringLiteral("png")));
  if (const std::optional<QString> error = ReadReplay(parser, command)) {
    return UsageError(command, *error);
  }
  if (parser.isSet(QStringLiteral("send"))) {
    for (const char* name : {"port", "picture", "dither", "do", "list-ports", "replay", "png"}) {
      if (parser.isSet(QLatin1String(name))) {
        return UsageError(command, QStringLiteral("--send drives the panel already running, so "
                                                  "it does not go with --") +
                                       QLatin1String(name) + '.');
      }
    }
    command.send = Shown(parser.value(QStringLiteral("send")));
    const ParsedOperations parsed =
        ParseOperations(Bytes(parser.value(QStringLiteral("send"))), PauseWords::kRefused);
    if (!parsed.error.empty()) {
      return UsageError(command,
                        QStringLiteral("--send: ") + QString::fromLocal8Bit(parsed.error.c_str()));
    }
  }
  for (const QString& list : parser.values(QStringLiteral("do"))) {
    const ParsedOperations parsed = ParseOperations(Bytes(list), PauseWords::kAllowed);
    if (!parsed.error.empty()) {
      return UsageError(command,
                        QStringLiteral("--do: ") + QString::fromLocal8Bit(parsed.error.c_str()));
    }
    command.operations.insert(command.operations.end(), parsed.operations.begin(),
                              parsed.operations.end());
  }
  if (parser.isSet(QStringLiteral("picture"))) {
    command.picture = Bytes(parser.value(QStringLiteral("picture")));
    if (command.picture->empty()) {
      return UsageError(command, QStringLiteral("Missing value after '--picture'."));
    }
  }
  if (parser.isSet(QStringLiteral("dither"))) {
    const QString method = Shown(parser.value(QStringLiteral("dither")));
    const std::optional<display::Dither> dither = display::DitherFromName(method);
    if (!dither) {
      return UsageError(command, QStringLiteral("Unknown dither method '") +
                                     Echoed(parser.value(QStringLiteral("dither"))) +
                                     QStringLiteral("': use ") + display::DitherNames() +
                                     QStringLiteral("."));
    }
    command.dither = *dither;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    command.action = CommandLine::Action::kHelp;
  } else if (parser.isSet(QStringLiteral("version"))) {
    command.action = CommandLine::Action::kVersion;
  } else if (parser.isSet(QStringLiteral("list-ports"))) {
    command.action = CommandLine::Action::kListPorts;
  } else if (!command.replay.empty()) {
    const replay::HeadlessOutputs& out = command.outputs;
    command.action = out.png.empty() && out.pngEnd.empty() && out.frames.empty()
                         ? CommandLine::Action::kReplayWindow
                         : CommandLine::Action::kReplayHeadless;
  } else if (!command.operations.empty()) {
    command.action = CommandLine::Action::kDo;
  } else if (!command.send.isEmpty()) {
    command.action = CommandLine::Action::kSend;
  }
  return command;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLatin1(argv[i]);
  return ParseCommandLine(arguments);
}

PortChoice ChoosePort(const CommandLine& command) {
  PortChoice choice{portio::PortSetup::SettingFromEnvironment(), {}};
  if (command.port) {
    choice.setting = *command.port;
    choice.options.settingName = "--port";
  }
  if (command.action == CommandLine::Action::kDo && !command.outputs.png.empty()) {
    if (choice.setting.empty()) choice.setting = "emulator";
    choice.options.addEmulator = true;
  }
  return choice;
}

std::optional<int> RunWithoutPanel(const CommandLine& command, std::ostream& out,
                                   std::ostream& err) {
  switch (command.action) {
    case CommandLine::Action::kRunPanel:
    case CommandLine::Action::kReplayWindow:
    case CommandLine::Action::kDo:
      return std::nullopt;
    case CommandLine::Action::kSend:
      return SendToRunningPanel(command.send, err);
    case CommandLine::Action::kReplayHeadless:
      // A picture on standard output keeps it to itself.
      return replay::ReplayHeadless(
          command.replay, command.signalNames, command.outputs,
          WritesStandardOutput(command.outputs) ? err : out, err,
          ::isatty(STDERR_FILENO) == 1 ? std::optional(replay::kProgressAfter) : std::nullopt);
    case CommandLine::Action::kHelp:
      out << HelpText(command.program).toStdString();
      return 0;
    case CommandLine::Action::kVersion:
      out << command.program.toStdString() << ' ' << LCDPANEL_VERSION << '\n';
      return 0;
    case CommandLine::Action::kListPorts: {
      const PortChoice choice = ChoosePort(command);
      out << portio::ListPorts(choice.setting, choice.options);
      return 0;
    }
    case CommandLine::Action::kUsageError:
      err << command.program.toStdString() << ": " << command.error.toStdString() << '\n'
          << UsageLine(command.program).toStdString() << "Run '" << command.program.toStdString()
          << " --help' for more.\n";
      return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace panel

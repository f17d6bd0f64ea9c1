#include "panel/command_line.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QFileInfo>
#include <array>

#include "panel/program_options.h"
#include "portio/port_setting.h"

namespace panel {
namespace {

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

CommandLine UsageError(CommandLine command, const QString& error) {
  command.action = CommandLine::Action::kUsageError;
  command.error = error;
  return command;
}

// The options given, in the order of the table.
std::vector<const ProgramOption*> Given(const QCommandLineParser& parser) {
  std::vector<const ProgramOption*> given;
  for (const ProgramOption& option : ProgramOptions()) {
    if (parser.isSet(option.Name())) given.push_back(&option);
  }
  return given;
}

// The option that asks for the run the command line makes, the strongest of
// those given; nullptr for the panel's window.
const ProgramOption* RunAsked(const std::vector<const ProgramOption*>& given) {
  const ProgramOption* asked = nullptr;
  for (const ProgramOption* option : given) {
    if (option->asks != 0 && (asked == nullptr || option->asks < asked->asks)) asked = option;
  }
  return asked;
}

// Why option does not go with the run that asked asks for; empty when it does.
QString Mismatch(const ProgramOption& option, const ProgramOption* asked) {
  const unsigned run = asked != nullptr ? asked->asks : kPanelRun;
  if ((option.goesWith & run) != 0) return {};
  // An option of a run of its own, or of the panel: the run in force says why.
  if (asked != nullptr && (option.asks != 0 || (option.goesWith & kPanelRun) != 0)) {
    return QStringLiteral("--") + asked->Name() + QLatin1Char(' ') + asked->doing +
           QStringLiteral(", so it does not go with --") + option.Name() + QLatin1Char('.');
  }
  // An option of some runs only: the options that ask for them, strongest first.
  QStringList runs;
  for (unsigned bit = 1; bit < kPanelRun; bit <<= 1U) {
    for (const ProgramOption& other : ProgramOptions()) {
      if (other.asks == bit && (option.goesWith & bit) != 0) runs << other.Synopsis();
    }
  }
  return QStringLiteral("--") + option.Name() + QStringLiteral(" goes with ") +
         runs.join(QStringLiteral(" or ")) + QLatin1Char('.');
}

// Reads the values of the options given into command; the complaint about the
// first that cannot be used.
std::optional<QString> ReadValues(const QCommandLineParser& parser,
                                  const std::vector<const ProgramOption*>& given,
                                  CommandLine& command) {
  for (const ProgramOption* option : given) {
    if (option->read == nullptr) continue;
    const QStringList values = parser.values(option->Name());
    if (values.size() > 1 && !option->repeats) {
      return QStringLiteral("--") + option->Name() +
             QStringLiteral(" is given more than once: give it once.");
    }
    for (const QString& value : values) {
      if (value.isEmpty() && !option->takesEmpty) {
        return QStringLiteral("--") + option->Name() + QStringLiteral(" is given an empty value.");
      }
    }
  }
  const ProgramOption* asked = RunAsked(given);
  for (const ProgramOption* option : given) {
    if (const QString mismatch = Mismatch(*option, asked); !mismatch.isEmpty()) return mismatch;
  }
  for (const ProgramOption* option : given) {
    if (option->read == nullptr) continue;
    if (option->valueName.isEmpty()) {
      if (std::optional<QString> complaint = option->read({}, command)) return complaint;
      continue;
    }
    for (const QString& value : parser.values(option->Name())) {
      if (std::optional<QString> complaint = option->read(value, command)) return complaint;
    }
  }
  return std::nullopt;
}

CommandLine::Action ActionOf(const QCommandLineParser& parser, const CommandLine& command,
                             const ProgramOption* asked) {
  if (parser.isSet(QStringLiteral("completion-words"))) {
    return CommandLine::Action::kCompletionWords;
  }
  if (parser.isSet(QStringLiteral("help"))) return CommandLine::Action::kHelp;
  if (parser.isSet(QStringLiteral("version"))) return CommandLine::Action::kVersion;
  switch (asked != nullptr ? asked->asks : kPanelRun) {
    case kReplayRun: {
      const replay::HeadlessOutputs& out = command.outputs;
      return out.png.empty() && out.pngEnd.empty() && out.frames.empty() && out.gif.empty() &&
                     out.log == replay::LogForm::kPlain
                 ? CommandLine::Action::kReplayWindow
                 : CommandLine::Action::kReplayHeadless;
    }
    case kSendRun:
      return CommandLine::Action::kSend;
    case kListPortsRun:
      return CommandLine::Action::kListPorts;
    case kDoRun:
      return CommandLine::Action::kDo;
    default:
      return CommandLine::Action::kRunPanel;
  }
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // Qt's options are written with one dash (-platform), so one dash starts a
  // long option; -h and -v are the same either way.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const ProgramOption& option : ProgramOptions()) {
    QCommandLineOption added(option.names, option.description, option.valueName);
    if (option.hidden) added.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(added);
  }
  for (const QtOption& option : kQtOptions) {
    QCommandLineOption qt(QString::fromLatin1(option.name), QString(),
                          option.takesValue ? QStringLiteral("value") : QString());
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }

  CommandLine command;
  if (!arguments.isEmpty())
    command.program = ShownArgument(QFileInfo(arguments.first()).fileName());
  if (!parser.parse(arguments)) return UsageError(command, EchoedArgument(parser.errorText()));
  if (!parser.positionalArguments().isEmpty()) {
    return UsageError(command, QStringLiteral("Unexpected argument '") +
                                   EchoedArgument(parser.positionalArguments().first()) +
                                   QStringLiteral("'."));
  }
  command.qtPlatform = ArgumentBytes(parser.value(QStringLiteral("platform")));
  command.qtDisplay = ArgumentBytes(parser.value(QStringLiteral("display")));
  command.qtPlatformPluginPath = ArgumentBytes(parser.value(QStringLiteral("platformpluginpath")));
  const std::vector<const ProgramOption*> given = Given(parser);
  if (const std::optional<QString> error = ReadValues(parser, given, command)) {
    return UsageError(command, *error);
  }
  command.action = ActionOf(parser, command, RunAsked(given));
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
  if (command.action != CommandLine::Action::kDo) return choice;
  const replay::HeadlessOutputs& outputs = command.outputs;
  if (!outputs.png.empty() || !outputs.frames.empty()) {
    if (choice.setting.empty()) choice.setting = "emulator";
  }
  choice.options.addEmulator = !outputs.png.empty();
  if (!outputs.frames.empty()) {
    choice.options.implied.push_back(
        {"--frames " + outputs.frames, {.kind = "capture", .path = outputs.frames}});
  }
  return choice;
}

}  // namespace panel

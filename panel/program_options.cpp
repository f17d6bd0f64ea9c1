#include "panel/program_options.h"

#include <vector>

#include "panel/command_line.h"
#include "panel/operation_words.h"
#include "parport/quoted.h"

namespace panel {
namespace {

constexpr unsigned kAnyRun = kReplayRun | kSendRun | kListPortsRun | kDoRun | kPanelRun;

// Words for --do or --send, or the complaint, naming the option.
std::optional<QString> ReadWords(const QString& option, const QString& value, ListFor list,
                                 std::vector<OperationWord>& words) {
  const ParsedOperations parsed = ParseOperations(ArgumentBytes(value), list);
  if (!parsed.error.empty()) {
    return option + QStringLiteral(": ") + QString::fromLocal8Bit(parsed.error.c_str());
  }
  words.insert(words.end(), parsed.words.begin(), parsed.words.end());
  return std::nullopt;
}

std::optional<QString> ReadPort(const QString& value, CommandLine& command) {
  command.port = ArgumentBytes(value);
  return std::nullopt;
}

std::optional<QString> ReadPicture(const QString& value, CommandLine& command) {
  command.picture = ArgumentBytes(value);
  return std::nullopt;
}

std::optional<QString> ReadDither(const QString& value, CommandLine& command) {
  const std::optional<display::Dither> dither = display::DitherFromName(ShownArgument(value));
  if (!dither) {
    return QStringLiteral("Unknown dither method '") + EchoedArgument(value) +
           QStringLiteral("': use ") + display::DitherNames() + QStringLiteral(".");
  }
  command.dither = *dither;
  return std::nullopt;
}

std::optional<QString> ReadDo(const QString& value, CommandLine& command) {
  return ReadWords(QStringLiteral("--do"), value, ListFor::kScript, command.operations);
}

std::optional<QString> ReadSend(const QString& value, CommandLine& command) {
  std::vector<OperationWord> checked;
  command.send = ShownArgument(value);
  std::optional<QString> complaint =
      ReadWords(QStringLiteral("--send"), value, ListFor::kRunningPanel, checked);
  command.sendCount = checked.size();
  return complaint;
}

std::optional<QString> ReadReplay(const QString& value, CommandLine& command) {
  command.replay = ArgumentBytes(value);
  return std::nullopt;
}

std::optional<QString> ReadPng(const QString& value, CommandLine& command) {
  command.outputs.png = ArgumentBytes(value);
  return std::nullopt;
}

std::optional<QString> ReadPngEnd(const QString& value, CommandLine& command) {
  command.outputs.pngEnd = ArgumentBytes(value);
  return std::nullopt;
}

std::optional<QString> ReadFrames(const QString& value, CommandLine& command) {
  command.outputs.frames = ArgumentBytes(value);
  return std::nullopt;
}

std::optional<QString> ReadGif(const QString& value, CommandLine& command) {
  command.outputs.gif = ArgumentBytes(value);
  return std::nullopt;
}

std::optional<QString> ReadZoom(const QString& value, CommandLine& command) {
  constexpr int kLargestZoom = 64;
  bool number = false;
  const int zoom = value.toInt(&number);
  if (!number || zoom < 1 || zoom > kLargestZoom) {
    return QStringLiteral("--zoom '") + EchoedArgument(value) +
           QStringLiteral("': give the pixels a dot takes, a whole number from 1 to ") +
           QString::number(kLargestZoom) + QStringLiteral(".");
  }
  command.outputs.zoom = zoom;
  return std::nullopt;
}

std::optional<QString> ReadMap(const QString& value, CommandLine& command) {
  try {
    command.signalNames = replay::ParsePinMap(ArgumentBytes(value));
  } catch (const replay::PinMapError& e) {
    return QString::fromStdString(e.what());
  }
  return std::nullopt;
}

// --quiet and --json choose the log's form: one of them.
std::optional<QString> ReadLogForm(replay::LogForm form, CommandLine& command) {
  if (command.outputs.log != replay::LogForm::kPlain && command.outputs.log != form) {
    return QStringLiteral("--json and --quiet do not go together: --quiet prints no log.");
  }
  command.outputs.log = form;
  return std::nullopt;
}

std::optional<QString> ReadQuiet(const QString& /*value*/, CommandLine& command) {
  return ReadLogForm(replay::LogForm::kQuiet, command);
}

std::optional<QString> ReadJson(const QString& /*value*/, CommandLine& command) {
  return ReadLogForm(replay::LogForm::kJson, command);
}

const std::vector<ProgramOption>& Table() {
  static const std::vector<ProgramOption> options{
      {.names = {QStringLiteral("p"), QStringLiteral("port")},
       .valueName = QStringLiteral("SETTING"),
       .description =
           QStringLiteral("where the port writes go, in the forms below; wins over LCDPANEL_PORT"),
       .goesWith = kPanelRun | kDoRun | kListPortsRun,
       .takesEmpty = true,
       .read = ReadPort},
      {.names = {QStringLiteral("picture")},
       .valueName = QStringLiteral("FILE"),
       .description = QStringLiteral(
           "start with the picture in FILE instead of the built-in one (PNG, BMP, PBM, JPEG, "
           "GIF, WebP, SVG ...); \"Draw\" sends it. An animated GIF or WebP, or a folder of PNG "
           "and BMP frames, gives every frame to play, its first as the picture. With --send: "
           "loaded into the running panel first"),
       .goesWith = kPanelRun | kDoRun | kSendRun,
       .read = ReadPicture},
      {.names = {QStringLiteral("dither")},
       .valueName = QStringLiteral("METHOD"),
       .description = QStringLiteral("how pictures become black and white dots: ") +
                      display::DitherNames() +
                      QStringLiteral("; auto, the default, keeps drawings crisp and diffuses "
                                     "photos"),
       .goesWith = kPanelRun | kDoRun,
       .read = ReadDither},
      {.names = {QStringLiteral("do")},
       .valueName = QStringLiteral("OPERATIONS"),
       .description = QStringLiteral(
           "run the panel's operations without a window or a display, in order, and exit: a "
           "comma-separated list of the words below; may be given more than once. A list run "
           "to its end leaves the display showing what was sent"),
       .goesWith = kDoRun,
       .asks = kDoRun,
       .repeats = true,
       .read = ReadDo},
      {.names = {QStringLiteral("send")},
       .valueName = QStringLiteral("OPERATIONS"),
       .description = QStringLiteral(
           "run the operations, words as for --do but pause, on the panel that runs in this "
           "desktop session (through the session bus) and exit when they are done"),
       .goesWith = kSendRun,
       .asks = kSendRun,
       .doing = QStringLiteral("drives the panel already running"),
       .read = ReadSend},
      {.names = {QStringLiteral("list-ports")},
       .description = QStringLiteral("list the ports of this machine, whether this user may open "
                                     "them and what auto takes, then exit"),
       .goesWith = kListPortsRun,
       .asks = kListPortsRun,
       .doing = QStringLiteral("lists the ports of this machine and exits")},
      {.names = {QStringLiteral("replay")},
       .valueName = QStringLiteral("FILE"),
       .description = QStringLiteral(
           "play a trace, VCD or sigrok .sr recording into the emulated display and show it in "
           "a window, with a timeline of its frames; no port is opened"),
       .goesWith = kReplayRun,
       .asks = kReplayRun,
       .doing = QStringLiteral("plays a recording into the emulated display and drives no port"),
       .read = ReadReplay},
      {.names = {QStringLiteral("png")},
       .valueName = QStringLiteral("OUT"),
       .description = QStringLiteral(
           "with --replay: play it without a window or a display, print the decoded log to "
           "stdout and write the last picture the display showed while it was on to OUT as a "
           "102 x 65 PNG; with --do: the emulated display's dots after the operations. OUT - is "
           "standard output"),
       .goesWith = kReplayRun | kDoRun,
       .read = ReadPng},
      {.names = {QStringLiteral("png-end")},
       .valueName = QStringLiteral("OUT"),
       .description =
           QStringLiteral("with --replay: as --png, but the dots of the end state, dark or not"),
       .goesWith = kReplayRun,
       .read = ReadPngEnd},
      {.names = {QStringLiteral("frames")},
       .valueName = QStringLiteral("DIR"),
       .description = QStringLiteral(
           "with --replay: as --png, but every change of the shown dots as a numbered PNG in "
           "DIR, as capture:DIR writes them; with --do: each frame the emulated display shows "
           "during the run, as a capture:DIR entry added to the port setting writes them"),
       .goesWith = kReplayRun | kDoRun,
       .read = ReadFrames},
      {.names = {QStringLiteral("gif")},
       .valueName = QStringLiteral("OUT"),
       .description = QStringLiteral(
           "with --replay: as --png, but every frame as an animated GIF in OUT, at the recorded "
           "delays (100 ms a frame for a recording without time, the last held 1 s)"),
       .goesWith = kReplayRun,
       .read = ReadGif},
      {.names = {QStringLiteral("zoom")},
       .valueName = QStringLiteral("N"),
       .description = QStringLiteral(
           "with --gif: each dot a square of N x N pixels, 4 unless given; also for the "
           "replay window's \"Save as GIF...\""),
       .goesWith = kReplayRun,
       .read = ReadZoom},
      {.names = {QStringLiteral("quiet")},
       .description = QStringLiteral(
           "with --replay: play it without a window or a display and print no log; what goes "
           "wrong still goes to stderr"),
       .goesWith = kReplayRun,
       .read = ReadQuiet},
      {.names = {QStringLiteral("json")},
       .description = QStringLiteral(
           "with --replay: play it without a window or a display and print the log as JSON "
           "Lines, an object per entry and frame (kind, write, time, meaning, bytes)"),
       .goesWith = kReplayRun,
       .read = ReadJson},
      {.names = {QStringLiteral("map")},
       .valueName = QStringLiteral("PINMAP"),
       .description = QStringLiteral(
           "with --replay: which signal of a capture (VCD, .sr) carries which line, such as "
           "SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2; our own VCD files need none"),
       .goesWith = kReplayRun,
       .read = ReadMap},
      {.names = {QStringLiteral("completion-words")},
       .description = QStringLiteral("print the words the shell's completion offers and exit"),
       .goesWith = kAnyRun,
       .hidden = true},
      {.names = {QStringLiteral("h"), QStringLiteral("help")},
       .description = QStringLiteral("show this help and exit"),
       .goesWith = kAnyRun},
      {.names = {QStringLiteral("v"), QStringLiteral("version")},
       .description = QStringLiteral("show the version and exit"),
       .goesWith = kAnyRun},
  };
  return options;
}

}  // namespace

QString ProgramOption::Synopsis() const {
  QString text = QStringLiteral("--") + Name();
  if (!valueName.isEmpty()) text += QLatin1Char(' ') + valueName;
  return text;
}

std::span<const ProgramOption> ProgramOptions() { return Table(); }

std::string ArgumentBytes(const QString& value) { return value.toLatin1().toStdString(); }

QString ShownArgument(const QString& value) { return QString::fromLocal8Bit(value.toLatin1()); }

QString EchoedArgument(const QString& value) {
  return QString::fromStdString(parport::Escaped(ArgumentBytes(value)));
}

}  // namespace panel

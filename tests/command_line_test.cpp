// The command line: parsing in process, and the real program started with no
// display at all.

#include "panel/command_line.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColorSpace>
#include <QImage>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "link/link.h"
#include "panel/exit_codes.h"
#include "panel/operation_words.h"
#include "panel/panel_operations.h"
#include "panel/program_options.h"
#include "panel/run_without_panel.h"
#include "portio/backend_types.h"
#include "portio/ftdi_backend.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "replay/signal_names.h"
#include "tests/support/capture_writer.h"
#include "tests/support/gif_file.h"
#include "tests/support/png_header.h"
#include "tests/support/record_run.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

using display::Dither;
using display::DitherNames;
using panel::ChoosePort;
using panel::CommandLine;
using panel::kExitRefused;
using panel::kExitUsage;
using panel::ParseCommandLine;
using panel::PortChoice;
using panel::RunWithoutPanel;
using Action = CommandLine::Action;
namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// Builds the argument list a program receives, with a fixed executable path first, so each case
// lists only its options; the test expects command.program to be "lcdpanel", the last part of that
// path.
CommandLine Parse(const std::vector<QString>& options) {
  QStringList arguments{QStringLiteral("/usr/bin/lcdpanel")};
  for (const QString& option : options) arguments << option;
  return ParseCommandLine(arguments);
}

// Each row gives the arguments and what the parse must yield. The rows also fix these rules:
// --help after --version still gives kHelp, --list-ports keeps a given port, and an empty --port
// value is kept as "" rather than left unset. Options Qt reads, with one or two dashes and with or
// without '=', pass without an error and leave every field at its default.
TEST(CommandLineTest, ReadsEachOptionAndLetsQtOptionsThrough) {
  const struct {
    std::vector<QString> arguments;
    Action action;
    // std::optional separates an option not given (nullopt, written {}) from one given an empty
    // value, as the "--port \"\"" row needs.
    std::optional<std::string> port;
    std::optional<std::string> picture = {};
    Dither dither = Dither::kAuto;
  } cases[] = {
      {{}, Action::kRunPanel, {}},
      {{"--port", "emulator"}, Action::kRunPanel, "emulator"},
      {{"--port=trace:/tmp/a b.txt"}, Action::kRunPanel, "trace:/tmp/a b.txt"},
      {{"-port", "vcd:/tmp/x.vcd"}, Action::kRunPanel, "vcd:/tmp/x.vcd"},
      {{"--port", ""}, Action::kRunPanel, ""},
      {{"-p", "ftdi:serial=A1"}, Action::kRunPanel, "ftdi:serial=A1"},
      {{"--do", "init", "-p", "emulator"}, Action::kDo, "emulator"},
      {{"--completion-words", "--help"}, Action::kCompletionWords, {}},
      {{"--picture", "/tmp/a b.png"}, Action::kRunPanel, {}, "/tmp/a b.png"},
      {{"--picture=photo.jpg", "--dither", "ordered"},
       Action::kRunPanel,
       {},
       "photo.jpg",
       Dither::kOrdered},
      {{"--dither=none"}, Action::kRunPanel, {}, {}, Dither::kNone},
      {{"-dither", "diffuse", "--port", "emulator"},
       Action::kRunPanel,
       "emulator",
       {},
       Dither::kDiffuse},
      {{"--dither", "auto"}, Action::kRunPanel, {}, {}, Dither::kAuto},
      {{"--help"}, Action::kHelp, {}},
      {{"-h"}, Action::kHelp, {}},
      {{"--version", "--help"}, Action::kHelp, {}},
      {{"--version"}, Action::kVersion, {}},
      {{"-v"}, Action::kVersion, {}},
      {{"--list-ports"}, Action::kListPorts, {}},
      {{"--list-ports", "--port", "emulator"}, Action::kListPorts, "emulator"},
      {{"--do", "init", "--port", "emulator"}, Action::kDo, "emulator"},
      // Qt's options stay for the application object.
      {{"-platform", "offscreen", "-reverse"}, Action::kRunPanel, {}},
      {{"--platform=offscreen", "-style=fusion"}, Action::kRunPanel, {}},
      {{"-session", "1234abcd", "--port", "emulator"}, Action::kRunPanel, "emulator"},
      {{"-display", ":1", "-qwindowtitle", "x"}, Action::kRunPanel, {}},
  };
  // Every row checks all four fields, so a row that leaves picture or dither out also proves that
  // nothing else set them.
  for (const auto& c : cases) {
    const CommandLine command = Parse(c.arguments);
    // The arguments are joined with spaces only to label a failing row in the test output.
    const QString shown = QStringList(c.arguments.begin(), c.arguments.end()).join(' ');
    // The parser's error text is printed with a wrong action, so a refused row shows why it was
    // refused.
    EXPECT_EQ(command.action, c.action)
        << shown.toStdString() << ": " << command.error.toStdString();
    EXPECT_EQ(command.port, c.port) << shown.toStdString();
    EXPECT_EQ(command.picture, c.picture) << shown.toStdString();
    EXPECT_EQ(command.dither, c.dither) << shown.toStdString();
    EXPECT_EQ(command.program, "lcdpanel");
  }
}

// Uses the argc/argv overload so that raw bytes reach the parser as typed, including bytes outside
// ASCII. Each path and setting must come back byte for byte.
TEST(CommandLineTest, PathsAndSettingsKeepTheCommandLinesBytes) {
  const char* argv[] = {"lcdpanel",  "--port",         "trace:/tmp/bad\xff.txt",
                        "--picture", "/tmp/p\xe9.png", "--do",
                        "init",      "--png",          "/tmp/\xff\xfe.png"};
  // 9 is the number of entries in argv, the program name included.
  const CommandLine command = ParseCommandLine(9, argv);
  EXPECT_EQ(command.action, Action::kDo) << command.error.toStdString();
  EXPECT_EQ(command.port, "trace:/tmp/bad\xff.txt");
  EXPECT_EQ(command.picture, "/tmp/p\xe9.png");
  EXPECT_EQ(command.outputs.png, "/tmp/\xff\xfe.png");

  // A dither word made of bytes outside ASCII is still a usage error, and the message quotes those
  // same bytes back.
  const char* dither[] = {"lcdpanel", "--dither", "\xc3\xa9"};
  const CommandLine refused = ParseCommandLine(3, dither);
  EXPECT_EQ(refused.action, Action::kUsageError);
  // A word the user wrote is shown as the user's text.
  EXPECT_THAT(refused.error.toStdString(), HasSubstr("'\xc3\xa9'"));
  // A replay path keeps its bytes as well.
  const char* replayed[] = {"lcdpanel", "--replay", "/tmp/r\xff.vcd"};
  EXPECT_EQ(ParseCommandLine(3, replayed).replay, "/tmp/r\xff.vcd");
}

// A replay with no output option opens the window. Each of --png, --png-end, --frames, --quiet and
// --json, before or after --replay, makes the replay headless instead. --help still wins over a
// replay, and --map is read into the pin names.
TEST(CommandLineTest, ReplayOptionsChooseTheWindowOrNoneAndReadThePinMap) {
  const struct {
    std::vector<QString> arguments;
    Action action;
    std::string replay, png;
    std::string clockSignal;  // what --map names pin 14; "" without a map
  } cases[] = {
      {{"--replay", "run.vcd"}, Action::kReplayWindow, "run.vcd", "", ""},
      {{"--replay=run.txt", "--png", "end.png"}, Action::kReplayHeadless, "run.txt", "end.png", ""},
      {{"--png", "end.png", "--replay", "run.txt"},
       Action::kReplayHeadless,
       "run.txt",
       "end.png",
       ""},
      {{"--replay", "capture.vcd", "--map", "SDA=pin1,CLK=pin14,DC=D0"},
       Action::kReplayWindow,
       "capture.vcd",
       "",
       "CLK"},
      {{"--replay", "c.vcd", "--map=sda=pin1,scl=pin14", "--png", "c.png"},
       Action::kReplayHeadless,
       "c.vcd",
       "c.png",
       "scl"},
      {{"--replay", "run.vcd", "--help"}, Action::kHelp, "run.vcd", "", ""},
      {{"--replay", "run.sr", "--png-end", "end.png"}, Action::kReplayHeadless, "run.sr", "", ""},
      {{"--replay", "run.sr", "--frames", "frames"}, Action::kReplayHeadless, "run.sr", "", ""},
      {{"--replay", "run.vcd", "--quiet"}, Action::kReplayHeadless, "run.vcd", "", ""},
      {{"--replay", "run.vcd", "--json"}, Action::kReplayHeadless, "run.vcd", "", ""},
      {{"--replay", "run.vcd", "--gif", "run.gif", "--png", "p.png", "--png-end", "e.png",
        "--frames", "f", "--zoom", "2"},
       Action::kReplayHeadless,
       "run.vcd",
       "p.png",
       ""},
  };
  for (const auto& c : cases) {
    const CommandLine command = Parse(c.arguments);
    const std::string shown =
        QStringList(c.arguments.begin(), c.arguments.end()).join(' ').toStdString();
    EXPECT_EQ(command.action, c.action) << shown << ": " << command.error.toStdString();
    EXPECT_EQ(command.replay, c.replay) << shown;
    EXPECT_EQ(command.outputs.png, c.png) << shown;
    // signalNames is set only when --map is given. Its entry at replay::kClockIndex holds the name
    // given for pin14, in the case it was written, as "scl" shows.
    EXPECT_EQ(command.signalNames ? (*command.signalNames)[replay::kClockIndex] : "", c.clockSignal)
        << shown;
    // A replay never sets a port, whatever its outputs.
    EXPECT_EQ(command.port, std::nullopt);
  }
  // With every output option given at once, each field of outputs holds its own value.
  const CommandLine all = Parse({"--replay", "run.vcd", "--gif", "run.gif", "--png", "p.png",
                                 "--png-end", "e.png", "--frames", "f", "--zoom", "2"});
  EXPECT_EQ(all.outputs.gif, "run.gif");
  EXPECT_EQ(all.outputs.pngEnd, "e.png");
  EXPECT_EQ(all.outputs.frames, "f");
  EXPECT_EQ(all.outputs.zoom, 2);
  // Without --zoom the zoom is 4.
  EXPECT_EQ(Parse({"--replay", "run.vcd", "--gif", "run.gif"}).outputs.zoom, 4);
  EXPECT_EQ(Parse({"--replay", "run.vcd", "--json"}).outputs.log, replay::LogForm::kJson);
  EXPECT_EQ(Parse({"--replay", "run.vcd", "--quiet"}).outputs.log, replay::LogForm::kQuiet);
}

// Each row pairs arguments with the exact one-line message. After "--" every word is an argument,
// so "--help" there is refused. A second --do is checked too, and its vop=1 is refused for range.
// "--png-end=" counts as empty, not missing, and control characters come back as C-style escapes.
TEST(CommandLineTest, RefusesWhatItDoesNotKnowInOneLine) {
  const struct {
    std::vector<QString> arguments;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "Unknown option 'bogus'."},
      {{"-x"}, "Unknown option 'x'."},
      {{"picture.bmp"}, "Unexpected argument 'picture.bmp'."},
      {{"--port", "emulator", "stray"}, "Unexpected argument 'stray'."},
      {{"--", "--help"}, "Unexpected argument '--help'."},
      {{"--help", "extra"}, "Unexpected argument 'extra'."},
      {{"--port"}, "Missing value after '--port'."},
      {{"--list-ports=yes"}, "Unexpected value after '--list-ports'."},
      {{"--replay"}, "Missing value after '--replay'."},
      {{"--png", "end.png"}, "--png goes with --replay FILE or --do OPERATIONS."},
      {{"--port", "emulator", "--port", "direct"}, "--port is given more than once: give it once."},
      {{"-p", "emulator", "--port", "direct"}, "--port is given more than once: give it once."},
      {{"-p"}, "Missing value after '-p'."},
      {{"--do", "init", "--do", "vop=1"},
       "--do: 'vop=1' is out of range: the vop slider goes from 128 to 255."},
      {{"--frames", "dir"}, "--frames goes with --replay FILE or --do OPERATIONS."},
      {{"--gif", "run.gif"}, "--gif goes with --replay FILE."},
      {{"--do", "init", "--quiet"}, "--quiet goes with --replay FILE."},
      {{"--replay", "run.vcd", "--gif", "run.gif", "--zoom", "0"},
       "--zoom '0': give the pixels a dot takes, a whole number from 1 to 64."},
      {{"--replay", "run.vcd", "--zoom", "4x"},
       "--zoom '4x': give the pixels a dot takes, a whole number from 1 to 64."},
      {{"--replay", "run.vcd", "--json", "--quiet"},
       "--json and --quiet do not go together: --quiet prints no log."},
      {{"--replay", "run.vcd", "--quiet", "--json"},
       "--json and --quiet do not go together: --quiet prints no log."},
      {{"--replay", "run.txt", "--png-end="}, "--png-end is given an empty value."},
      {{"--map", "SDA=pin1,CLK=pin14"}, "--map goes with --replay FILE."},
      {{"--replay", "run.txt", "--port", "emulator"},
       "--replay plays a recording into the emulated display and drives no port, so it does not "
       "go with --port."},
      {{"--list-ports", "--replay", "run.txt"},
       "--replay plays a recording into the emulated display and drives no port, so it does not "
       "go with --list-ports."},
      {{"--replay", ""}, "--replay is given an empty value."},
      {{"--replay", "run.txt", "--png="}, "--png is given an empty value."},
      {{"--replay", "run.vcd", "--map", "SDA=pin1"},
       "pin map SDA=pin1: no signal is given for pin 14 (the clock). Give it as NAME=LINE entries "
       "joined by commas, e.g. SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2; a LINE is pin1 to pin9, "
       "pin14, pin16, pin17 or D0 to D7."},
      {{"--replay", "run.vcd", "--map", "SDA=pin15,CLK=pin14", "--png", "out.png"},
       "pin map SDA=pin15,CLK=pin14: 'pin15' is not a line of the connector. Give it as "
       "NAME=LINE entries joined by commas, e.g. SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2; a LINE "
       "is pin1 to pin9, pin14, pin16, pin17 or D0 to D7."},
      {{"--picture"}, "Missing value after '--picture'."},
      {{"--picture="}, "--picture is given an empty value."},
      {{"--dither"}, "Missing value after '--dither'."},
      {{"--dither", "wavy"}, "Unknown dither method 'wavy': use auto, none, ordered or diffuse."},
      {{"--dither", "Ordered", "--picture", "a.png"},
       "Unknown dither method 'Ordered': use auto, none, ordered or diffuse."},
      // A user's control characters are echoed as escapes, never as themselves.
      {{"--bogus\x1b[2J"}, "Unknown option 'bogus\\x1b[2J'."},
      {{"a\nb"}, "Unexpected argument 'a\\nb'."},
      {{"--dither", "x\ty"}, "Unknown dither method 'x\\ty': use auto, none, ordered or diffuse."},
      {{"--do", "init,vop=\x1b[31m"},
       "--do: 'vop=\\x1b[31m' is not an operation: vop=N takes a whole number from 128 to 255."},
  };
  for (const auto& c : cases) {
    const CommandLine command = Parse(c.arguments);
    // The expected message labels a failing row.
    EXPECT_EQ(command.action, Action::kUsageError) << c.error;
    EXPECT_EQ(command.error.toStdString(), c.error);

    std::ostringstream out;
    std::ostringstream err;
    // A refusal writes nothing to standard output and returns kExitUsage. Standard error gets
    // "lcdpanel: ", the message, a line break and then the usage text.
    EXPECT_EQ(RunWithoutPanel(command, out, err), kExitUsage);
    EXPECT_EQ(out.str(), "");
    EXPECT_THAT(err.str(), StartsWith(std::string("lcdpanel: ") + c.error + "\nUsage: lcdpanel "));
  }
}

// Sets the port variable with overwrite on, then checks which source ChoosePort takes.
// settingName, the name messages use for where the setting came from, must follow that source.
TEST(CommandLineTest, PortOptionWinsOverTheVariableAndMessagesNameIt) {
  ::setenv(portio::kPortVariable, "trace:/tmp/from-variable.txt", 1);
  // With no --port, the variable's value is chosen and named LCDPANEL_PORT.
  const PortChoice fromVariable = ChoosePort(Parse({}));
  EXPECT_EQ(fromVariable.setting, "trace:/tmp/from-variable.txt");
  EXPECT_EQ(fromVariable.options.settingName, "LCDPANEL_PORT");
  // The option wins although the variable is still set. EXPECT failures do not return, so unsetenv
  // still runs and later tests see no variable.
  const PortChoice fromOption = ChoosePort(Parse({"--port", "emulator"}));
  EXPECT_EQ(fromOption.setting, "emulator");
  EXPECT_EQ(fromOption.options.settingName, "--port");
  ::unsetenv(portio::kPortVariable);
}

// Help goes to standard output with exit 0 and nothing on standard error. The usage block is
// checked whole. Each option heading, each port form and operation from the program's tables, and
// the exit codes 0 to 4 must appear, and no line may pass 79 characters.
TEST(CommandLineTest, HelpNamesEveryOptionPortFormAndExitCodeWithinEightyColumns) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunWithoutPanel(Parse({"--help"}), out, err), 0);
  const std::string help = out.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_THAT(
      help,
      StartsWith("Usage: lcdpanel [--port SETTING] [--picture FILE] [--dither METHOD]\n"
                 "                [--do OPERATIONS] [--send OPERATIONS] [--list-ports]\n"
                 "                [--replay FILE] [--png OUT] [--png-end OUT] [--frames DIR]\n"
                 "                [--gif OUT] [--zoom N] [--quiet] [--json] [--map PINMAP]\n"
                 "                [--help] [--version]\n"));
  EXPECT_THAT(help, HasSubstr("\n\nA control panel for a 102 x 65 graphic LCD on the PC parallel "
                              "port, an FTDI\nUSB adapter, GPIO lines or SPI. "));
  EXPECT_THAT(help, AllOf(HasSubstr("\n  -p, --port SETTING\n"), HasSubstr("wins over\n"),
                          HasSubstr("\n  --picture FILE "), HasSubstr("\n  --dither METHOD "),
                          HasSubstr("\n  --do OPERATIONS "), HasSubstr("\n  --send OPERATIONS\n"),
                          HasSubstr("\n  --list-ports "), HasSubstr("\n  --replay FILE "),
                          HasSubstr("\n  --png OUT "), HasSubstr("\n  --png-end OUT "),
                          HasSubstr("\n  --frames DIR "), HasSubstr("\n  --gif OUT "),
                          HasSubstr("\n  --zoom N "), HasSubstr("\n  --quiet "),
                          HasSubstr("\n  --json "), HasSubstr("\n  --map PINMAP "),
                          HasSubstr("\n  -h, --help "), HasSubstr("\n  -v, --version ")));
  // With the descriptions' wrapping undone, the dither's words as it takes them.
  const QString unwrapped = QString::fromStdString(help).replace(
      QStringLiteral("\n                    "), QStringLiteral(" "));
  EXPECT_THAT(unwrapped.toStdString(), HasSubstr(": " + DitherNames().toStdString() + ";"));
  // Port forms and operations come from the program's tables. A new entry there fails this test
  // until the help names it at the start of an indented line.
  for (const portio::PortForm& form : portio::PortForms()) {
    EXPECT_THAT(help, HasSubstr("\n  " + form.form + " "));
  }
  for (const panel::Operation& operation : panel::Operations()) {
    EXPECT_THAT(help, HasSubstr("\n  " + operation.Synopsis() + " "));
  }
  // Each exit code must open an indented line of its own.
  for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 "}) {
    EXPECT_THAT(help, HasSubstr(code));
  }
  // Every line of the help, blank ones included, is checked.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79U) << line;
  }
}

// The terms of the items (".TP" and the line after it) of a section of the
// manual, without their font requests and spaces, lower case as the manual
// writes arguments: "ppdev:path", "vop=n".
std::vector<std::string> ManualTerms(const std::string& section) {
  // LCDPANEL_MANUAL is a macro naming the manual's path. If the manual cannot be read, the test
  // fails here and no terms are returned.
  std::ifstream manual(LCDPANEL_MANUAL);
  EXPECT_TRUE(manual) << LCDPANEL_MANUAL;
  std::vector<std::string> terms;
  // inSection is true while the last ".SH" line seen names the section. termNext is true on the
  // line right after ".TP", which holds the item's term.
  bool inSection = false;
  bool termNext = false;
  for (std::string line; std::getline(manual, line);) {
    // This runs before the term check, so a ".SH" line ends the section before it could be taken
    // as a term.
    if (line.starts_with(".SH ")) inSection = line == ".SH " + section;
    if (inSection && termNext) {
      std::istringstream words(line);
      std::string word;
      // The first word is the font request, such as .B or .BI, and is dropped. The rest are joined
      // without spaces, so ".BI vop= n" gives "vop=n".
      words >> word;
      std::string term;
      while (words >> word) term += word;
      // Dropping backslashes turns a roff escape such as "\-" into its plain character, so
      // "\-\-port" reads "--port".
      std::erase(term, '\\');
      // tolower gets the char as unsigned char, since a negative value other than EOF is undefined
      // for it.
      for (char& c : term) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      terms.push_back(term);
    }
    // Set after the line is handled, so it marks only the line that follows.
    termNext = line == ".TP";
  }
  return terms;
}

// Lowers table text the same way as the manual terms, so the two compare equal.
std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The manual's lists are written by hand: they name every port form and every
// operation, and no operation that is not one.
TEST(CommandLineTest, TheManualNamesEveryPortFormAndEveryOperation) {
  // A port form only has to begin some term, since a term may carry more text after the form.
  const std::vector<std::string> ports = ManualTerms("PORT SETTINGS");
  for (const portio::PortForm& form : portio::PortForms()) {
    // Each form is lowered, because the terms are lower case.
    EXPECT_THAT(ports, Contains(StartsWith(Lowered(form.form)))) << form.form;
  }
  std::vector<std::string> operations;
  for (const panel::Operation& operation : panel::Operations()) {
    operations.push_back(Lowered(operation.Synopsis()));
  }
  // The operations must match the manual's OPERATIONS items exactly, in number and in order, so an
  // item for a word that is not an operation fails too.
  EXPECT_THAT(ManualTerms("OPERATIONS"), ::testing::ElementsAreArray(operations));
}

// The options the manual's OPTIONS items name, each name as it is written:
// "-p", "--port".
std::set<std::string> ManualOptionNames() {
  std::set<std::string> names;
  // Matches one or two dashes, a lower-case letter, then letters or dashes. A term reading
  // "-p,--port" gives "-p" and "--port", and the set keeps a name found twice only once.
  const std::regex name("-{1,2}[a-z][a-z-]*");
  for (const std::string& term : ManualTerms("OPTIONS")) {
    for (auto it = std::sregex_iterator(term.begin(), term.end(), name);
         it != std::sregex_iterator(); ++it) {
      names.insert(it->str());
    }
  }
  return names;
}

TEST(CommandLineTest, TheManualHasAnItemForEveryOptionUnderEachOfItsNames) {
  const std::set<std::string> named = ManualOptionNames();
  for (const panel::ProgramOption& option : panel::ProgramOptions()) {
    // Hidden options are exempt. Every other option needs a manual item under each of its names.
    if (option.hidden) continue;
    for (const QString& name : option.names) {
      // A one-letter name is written with one dash and a longer one with two: "p" gives "-p",
      // "port" gives "--port".
      const std::string written = (name.size() == 1 ? "-" : "--") + name.toStdString();
      EXPECT_THAT(named, Contains(written));
    }
  }
  // The completion option must not appear in the manual at all.
  EXPECT_THAT(named, Not(Contains("--completion-words")));
}

// The backquoted words in the first column of the README's table whose
// header row is header.
std::vector<std::string> ReadmeTableWords(const std::string& header) {
  // LCDPANEL_README is a macro naming the README's path. A missing file fails the test and gives
  // no words.
  std::ifstream readme(LCDPANEL_README);
  EXPECT_TRUE(readme) << LCDPANEL_README;
  std::vector<std::string> words;
  // inTable turns on at the header row and skips the separator row. The first line that is not a
  // table row ends the reading, so only the first table under that header counts. With no such
  // header the result is empty.
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == header) {
      inTable = true;
      continue;
    }
    if (!inTable || line.starts_with("|---")) continue;
    if (!line.starts_with("| ")) break;
    // The first column runs from just after "| " to the first " |". For "| `init` | clears |" it
    // is "`init`".
    const std::string first = line.substr(2, line.find(" |", 1) - 2);
    // Each pair of backquotes gives one word, and the next search starts after the closing one, so
    // "`a` or `b`" gives "a" and "b".
    for (std::size_t open = first.find('`'); open != std::string::npos;
         open = first.find('`', first.find('`', open + 1) + 1)) {
      const std::size_t close = first.find('`', open + 1);
      words.push_back(first.substr(open + 1, close - open - 1));
    }
  }
  return words;
}

TEST(CommandLineTest, TheReadmeNamesEveryOperationAndEveryPortForm) {
  std::vector<std::string> operations;
  for (const panel::Operation& operation : panel::Operations()) {
    operations.push_back(operation.Synopsis());
  }
  // The operation words must match the README's table in number and order.
  EXPECT_THAT(ReadmeTableWords("| word | does |"), ::testing::ElementsAreArray(operations));
  const std::vector<std::string> ports = ReadmeTableWords("| value | where the writes go |");
  for (const portio::PortForm& form : portio::PortForms()) {
    // A port form only has to begin some word of the port table, since a word may go on past the
    // form.
    EXPECT_THAT(ports, Contains(StartsWith(form.form))) << form.form;
  }
}

// The interface the package installs documents the words of Do as the usage
// messages list them.
TEST(CommandLineTest, TheBusInterfaceDocumentsTheWordsOfDo) {
  std::ifstream in(LCDPANEL_BUS_INTERFACE);
  ASSERT_TRUE(in) << LCDPANEL_BUS_INTERFACE;
  // Reads the whole installed interface file into one string.
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t method = xml.find("<method name=\"Do\">");
  ASSERT_NE(method, std::string::npos);
  // Keeps the text from the Do method's opening tag to its closing tag. If no closing tag follows,
  // substr keeps the rest of the file.
  const std::string doc = xml.substr(method, xml.find("</method>", method) - method);
  // The words a running panel takes, joined as OperationWords joins them, must appear whole
  // between ": " and ". ".
  EXPECT_THAT(doc, HasSubstr(": " + panel::OperationWords(panel::ListFor::kRunningPanel) + ". "));
}

// A file's text with its line breaks as spaces, as a reader takes it.
std::string Unwrapped(const char* path) {
  std::ifstream file(path);
  std::string text;
  // Each line is followed by one space, so a phrase the file breaks across lines matches with a
  // single space between its words.
  for (std::string line; std::getline(file, line);) text += line + ' ';
  return text;
}

// The pace limits are given by hand in the README and the manual: each as
// the setting takes it, ftdi's one figure for every adapter.
TEST(CommandLineTest, TheReadmeAndTheManualGiveThePaceLimitsTheSettingTakes) {
  const std::string readme = Unwrapped(LCDPANEL_README);
  const std::string manual = Unwrapped(LCDPANEL_MANUAL);
  // Unwrapped gives an empty text for a file it cannot open, so both files are checked as read
  // before their contents are trusted.
  ASSERT_FALSE(readme.empty() || manual.empty());
  // "355us" in the setting's words, "355 µs" in the README's.
  const auto spoken = [](std::string pace) {
    // Inserts a space before the last two characters, then spells "us" as "µs": "355us" becomes
    // "355 us", then "355 µs". The pace text must end in a two-letter unit.
    pace.insert(pace.size() - 2, " ");
    if (pace.ends_with("us")) pace.replace(pace.size() - 2, 2, "µs");
    return pace;
  };
  // Both limits come from the port library, so changing either constant fails this test until the
  // README and the manual are edited by hand.
  const std::string ftdi = portio::DescribePace(portio::kFtdiLongestPace);
  const std::string others = portio::DescribePace(portio::kLongestPace);
  EXPECT_THAT(readme, HasSubstr("the longest pace is " + spoken(ftdi)));
  EXPECT_THAT(readme, HasSubstr("up to " + spoken(others)));
  // The manual writes the limits as the setting takes them, with no space.
  EXPECT_THAT(manual, HasSubstr("up to " + ftdi + ", the slowest pace every adapter keeps"));
  EXPECT_THAT(manual, HasSubstr("up to " + others));
  for (const portio::PortForm& form : portio::PortForms()) {
    // Of the table's forms, only the ftdi entry's meaning must state its limit.
    if (form.form == "ftdi") {
      EXPECT_THAT(form.meaning, HasSubstr("up to " + ftdi));
    }
  }
}

// The real program, with no display server to reach and no platform named;
// wrapper runs it, when given.
test_support::ProcessResult RunWithoutDisplay(const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& settings = {},
                                              const std::vector<std::string>& wrapper = {}) {
  // The wrapper, when given, comes first and starts the program. For example, {"sh", "-c", script}
  // with {"--help"} runs sh -c script LCDPANEL_EXECUTABLE --help.
  std::vector<std::string> argv = wrapper;
  argv.emplace_back(LCDPANEL_EXECUTABLE);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The four bare names are the display, platform and port variables the run goes without.
  // settings adds NAME=value entries after them, such as a port variable a test wants in force.
  std::vector<std::string> environment{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                       portio::kPortVariable};
  environment.insert(environment.end(), settings.begin(), settings.end());
  return test_support::RunProcess(argv, environment);
}

TEST(CommandLineProgramTest, HelpVersionAndListPortsPrintAndEndWithoutADisplay) {
  const test_support::ProcessResult help = RunWithoutDisplay({"--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_THAT(help.out, StartsWith("Usage: lcdpanel [--port SETTING]"));
  EXPECT_EQ(help.err, "");

  const test_support::ProcessResult version = RunWithoutDisplay({"--version"});
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, "lcdpanel " LCDPANEL_VERSION "\n");
  EXPECT_EQ(version.err, "");

  const test_support::ProcessResult list = RunWithoutDisplay({"--list-ports"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // With the port variable gone, the listing starts from the automatic setting, then gives a
  // section for each family of ports.
  EXPECT_THAT(list.out,
              AllOf(StartsWith("Port setting: auto (LCDPANEL_PORT is empty or unset)\n"
                               "auto takes "),
                    HasSubstr("\nParallel ports through ppdev (ppdev:PATH):\n"),
                    HasSubstr("\nUSB bit-bang adapters (ftdi):\n"),
                    HasSubstr("\nSPI devices (spidev:PATH;gpio=CHIP;dc=LINE;reset=LINE):\n"),
                    HasSubstr("\nFTDI chips with an MPSSE engine (mpsse:OPTIONS):\n")));
  EXPECT_EQ(list.err, "");
}

TEST(CommandLineProgramTest, AStandardOutputThatCannotBeWrittenFailsTheRun) {
  // Each option that only prints is tried against an output that refuses writes.
  for (const char* option : {"--help", "--version", "--list-ports"}) {
    const test_support::ProcessResult run =
        RunWithoutDisplay({option}, {}, {"sh", "-c", R"(exec "$0" "$@" > /dev/full)"});
    EXPECT_EQ(run.exitCode, kExitRefused) << option;
    EXPECT_THAT(run.err, StartsWith("lcdpanel: cannot write to standard output")) << option;
  }
}

TEST(CommandLineProgramTest, ListPortsFindsAParallelPortThatUmockdevStandsIn) {
  // umockdev-run preloads its library before the sanitizer's runtime.
  const test_support::ProcessResult list =
      RunWithoutDisplay({"--list-ports"}, {"ASAN_OPTIONS=verify_asan_link_order=0"},
                        {"umockdev-run", "--device", LCDPANEL_UMOCKDEV "/parport0.umockdev", "--"});
  // umockdev-run presents the device that parport0.umockdev describes. auto must then take
  // ppdev:/dev/parport0, and the listing must say that this user may open it.
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("\nauto takes ppdev:/dev/parport0, as /dev/parport0 exists.\n"));
  EXPECT_THAT(list.out, HasSubstr("\n  ppdev:/dev/parport0 (group "));
  EXPECT_THAT(list.out, HasSubstr("): this user may open it\n"));
}

// Tests of this fixture keep every file they make in dir, the folder TempDirTest provides.
class CommandLinePortTest : public test_support::TempDirTest {};

// A font that is not installed stops the start in one line that names what
// Qt would draw instead, before the port is opened; a text cut at the edge
// is told once however many are.
TEST_F(CommandLinePortTest, ContentWordsAreRefusedOrToldInOneLine) {
  const fs::path trace = dir / "t.txt";
  // The font is checked before the port opens, so the trace file must still be absent after the
  // refusal. The pattern accepts whatever font name Qt reports in its place.
  const test_support::ProcessResult missing = RunWithoutDisplay(
      {"--port", "trace:" + trace.string(), "--do", "init,font=No Such Font 4711,text=a"});
  EXPECT_EQ(missing.exitCode, kExitRefused);
  EXPECT_THAT(missing.err, MatchesRegex("lcdpanel: 'font=No Such Font 4711' names no installed "
                                        "font: Qt would draw '[^']+' in its place\\. .*\n"));
  EXPECT_FALSE(fs::exists(trace));

  // "a, b" is quoted so its comma stays in the text instead of splitting operations, and from x=90
  // it runs past the edge. The run still ends normally, with one warning line naming the first cut
  // text and a written trace.
  const test_support::ProcessResult cut = RunWithoutDisplay(
      {"--port", "trace:" + trace.string(), "--do", "x=90,text=\"a, b\",text=cd,y=60,text=e"});
  EXPECT_EQ(cut.exitCode, panel::kExitNormal) << cut.err;
  EXPECT_EQ(cut.err,
            "lcdpanel: text='a, b' does not fit the 102 x 65 dots at its size and place: it is "
            "cut at the edge\n");
  EXPECT_TRUE(fs::exists(trace));
}

// Each argument set is a usage error. The port variable names a trace file, so an opened port
// would leave that file behind. Neither it nor the --png picture may exist afterwards.
TEST_F(CommandLinePortTest, UsageErrorsEndWithCodeTwoBeforeAnyPortIsOpened) {
  const std::filesystem::path trace = dir / "trace.txt";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--bogus"},
        {"stray"},
        {"--port"},
        {"--dither", "wavy"},
        {"--png", (dir / "end.png").string()},
        {"--replay", trace.string(), "--port", "trace:" + trace.string()}}) {
    const test_support::ProcessResult run =
        RunWithoutDisplay(arguments, {"LCDPANEL_PORT=trace:" + trace.string()});
    // The first argument names the failing set.
    EXPECT_EQ(run.exitCode, kExitUsage) << arguments.front() << ": " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, StartsWith("lcdpanel: "));
    EXPECT_THAT(run.err, HasSubstr("\nUsage: lcdpanel [--port SETTING]"));
    EXPECT_FALSE(std::filesystem::exists(trace));
    EXPECT_FALSE(std::filesystem::exists(dir / "end.png"));
  }
}

// Each refusal of the setting as a user meets it: one line naming what they
// gave, exit code 1, and nothing written to the record beside it.
TEST_F(CommandLinePortTest, ASettingThatCannotBeUsedIsRefusedInOneLineWritingNothing) {
  const std::filesystem::path trace = dir / "trace.txt";
  // Appending a trace entry means any port the setting opened would write trace.txt. Its absence
  // shows the refusal came before any opening.
  const std::string record = ",trace:" + trace.string();
  const struct {
    std::vector<std::string> arguments;
    std::string variable;  // LCDPANEL_PORT, when set
    std::string line;      // a part of the one line
  } cases[] = {
      {{"--port", "trace:" + (dir / "t.txt;pace=2us").string() + record},
       "",
       "\"trace\" takes no options, and a path in a port setting cannot hold ';'"},
      {{"--port", "emulator;pace=2us" + record}, "", "\"emulator\" takes no options."},
      {{"--port", "ftdi:pace=1s" + record}, "", "pace= takes a time up to 355us for ftdi"},
      {{"--port", "capture:/proc/lcdpanel-shots" + record},
       "",
       "cannot create /proc/lcdpanel-shots: /proc: "},
      {{}, "emulator;pace=2us" + record, "LCDPANEL_PORT=emulator;pace=2us" + record + ": "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // --do init makes every run one that would send to the port.
    arguments.insert(arguments.end(), {"--do", "init"});
    const test_support::ProcessResult run = RunWithoutDisplay(
        arguments, c.variable.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{"LCDPANEL_PORT=" + c.variable});
    EXPECT_EQ(run.exitCode, kExitRefused) << c.line << ": " << run.err;
    EXPECT_THAT(run.err, AllOf(StartsWith("lcdpanel: "), HasSubstr(c.line)));
    // Exactly one line break: the refusal is a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(trace)) << c.line;
  }
  // No file may appear in dir, not even one named after text in a setting such as
  // "t.txt;pace=2us".
  EXPECT_THAT(Names(dir), ::testing::IsEmpty()) << "no file named after options";
}

TEST_F(CommandLinePortTest, ListPortsShowsThePortOptionInForceOverTheVariable) {
  const std::string variable = "LCDPANEL_PORT=trace:" + (dir / "unused.txt").string();
  // --list-ports reports the setting in force and its source. The variable points at a file that
  // must stay uncreated.
  const test_support::ProcessResult good =
      RunWithoutDisplay({"--list-ports", "--port", "emulator,trace:/tmp/run.txt"}, {variable});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_THAT(good.out, StartsWith("Port setting: --port=emulator,trace:/tmp/run.txt\n"));

  // An unusable setting does not fail the listing. It exits 0 and says that a start with it would
  // be refused.
  const test_support::ProcessResult bad =
      RunWithoutDisplay({"--list-ports", "--port", "parport0"}, {variable});
  EXPECT_EQ(bad.exitCode, 0) << bad.err;
  EXPECT_THAT(bad.out, StartsWith("Port setting: --port=parport0: unknown port \"parport0\"."));
  EXPECT_THAT(bad.out, HasSubstr("\nA start with this setting is refused.\n"));
  EXPECT_FALSE(std::filesystem::exists(dir / "unused.txt"));
}

TEST_F(CommandLinePortTest, ABadPortOptionRefusesTheStartNamingItAndTheVariableGoesUnused) {
  const std::filesystem::path unused = dir / "unused.txt";
  const std::filesystem::path trace = dir / "trace.txt";
  // The first entry is a usable trace and the second cannot be used. The whole start is refused
  // before either is opened, and the message names the option, never the variable the option
  // overrides.
  const test_support::ProcessResult run =
      RunWithoutDisplay({"--port", "trace:" + trace.string() + ",ppdev:/dev/null"},
                        {"LCDPANEL_PORT=trace:" + unused.string(), "QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_THAT(run.err,
              HasSubstr("--port=ppdev:/dev/null: /dev/null is not a parallel port device"));
  EXPECT_THAT(run.err, Not(HasSubstr("LCDPANEL_PORT")));
  EXPECT_FALSE(std::filesystem::exists(trace));  // a refused start creates no file
  EXPECT_FALSE(std::filesystem::exists(unused));
}

// The SPI back ends against this machine's kernel and USB bus, which have no
// SPI device and no FTDI chip, and with settings that are wrong anywhere.
TEST_F(CommandLinePortTest, SpiSettingsThatCannotBeUsedAreRefusedInOneLineWithNothingWritten) {
  const std::filesystem::path trace = dir / "trace.txt";
  // The GPIO chip and lines, added to the cases whose cause is not about missing lines.
  const std::string lines = ";gpio=/dev/gpiochip0;dc=24;reset=25";
  const struct {
    std::string port;
    const char* cause;
  } cases[] = {
      {"spidev:/dev/spidev9.9" + lines, "/dev/spidev9.9 does not exist. The kernel makes"},
      {"spidev:/dev/null" + lines, "/dev/null is not an SPI device"},
      {"spidev:/dev/spidev0.0;dc=24", "gpio= and reset= are not given"},
      {"spidev:/dev/spidev0.0" + lines + ";hz=8000000",
       "hz= takes a clock up to 4000000 for spidev, the fastest the display's controller "
       "takes"},
      {"spidev:/dev/spidev0.0" + lines + ";mode=1", "mode= takes 0 or 3"},
      {"mpsse", "no FTDI adapter found"},
      {"mpsse:dc=AD3", "dc= takes a pin AD4 to AD7 or AC0 to AC7"},
      {"mpsse:pace=1us", R"("mpsse" takes no option "pace")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // Each bad entry follows a usable trace entry, so a trace file would show that something was
    // opened before the refusal.
    const std::string setting = "trace:" + trace.string() + "," + c.port;
    const test_support::ProcessResult run =
        RunWithoutDisplay({"--port", setting, "--do", "init,cls,draw"});
    EXPECT_EQ(run.exitCode, kExitRefused) << run.err;
    EXPECT_THAT(run.err, StartsWith("lcdpanel: --port="));
    EXPECT_THAT(run.err, HasSubstr(c.cause));
    // The refusal must take one line, whatever its cause.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line";
    EXPECT_FALSE(std::filesystem::exists(trace)) << "nothing written";
  }
}

// Words run together as the help wraps them: its lines joined, blanks folded.
std::string FoldedBlanks(const std::string& text) {
  std::string flat;
  for (const char c : text) {
    // A space or a line break counts as a blank. Each run of blanks becomes one space, and blanks
    // at the start are dropped: "  1 the\n      start" becomes "1 the start".
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : c;
  }
  return flat;
}

// A --do whose picture cannot be written ends with code 1 once its operations
// are sent, and the help's meaning of code 1 says that such a run wrote to the
// port, so that a script does not take the code for a start with nothing sent.
TEST_F(CommandLinePortTest, ADoWhosePictureCannotBeWrittenEndsWithCodeOneAsTheHelpSays) {
  const std::filesystem::path trace = dir / "trace.txt";
  const std::filesystem::path fifo = dir / "nobody-reads.png";
  // A FIFO that no process reads. The program must report it as such rather than produce a
  // picture.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const test_support::ProcessResult run = RunWithoutDisplay(
      {"--port", "trace:" + trace.string(), "--do", "init", "--png", fifo.string()});
  EXPECT_EQ(run.exitCode, kExitRefused) << run.err;
  EXPECT_THAT(run.err, HasSubstr("it is a FIFO that nobody reads"));
  // A non-empty trace shows that the operations reached the port before the picture failed.
  EXPECT_TRUE(std::filesystem::file_size(trace) > 0) << "init was sent";

  const std::string help = FoldedBlanks(RunWithoutDisplay({"--help"}).out);
  // The meaning of code 1 is the help's text from " 1 the start was refused" up to code 2's entry.
  const auto one = help.find(" 1 the start was refused");
  ASSERT_NE(one, std::string::npos) << help;
  const std::string meaning = help.substr(one, help.find(" 2 a command-line", one) - one);
  EXPECT_THAT(meaning, HasSubstr("--do ran but its --png picture could not be written"));
}

// A short run recorded as a trace and as our VCD, complete on return: reset,
// display normal, memory cleared, then the dots (0, 0) and (50, 47) lit.
void RecordTwoDots(const fs::path& trace, const fs::path& vcd) {
  test_support::RecordRun(trace, vcd, [] {
    PulseReset();
    // 918 data bytes cover 102 columns in 9 banks of 8 rows, enough for 65 rows. The expected
    // picture has (0, 0) from 0x80 and (50, 47) from 0x01 in bank 5, since 47 = 5 × 8 + 7, bank
    // 5's last row.
    for (const std::uint8_t command : {0x20, 0x0C, 0x40, 0x80}) SendCommandByte(command);
    for (int i = 0; i < 918; ++i) SendDataByte(0x00);
    SendDataByte(0x80);
    SendCommandByte(0x45);
    // The log shows 0x80 + 50 as "command 0xB2 column 50".
    SendCommandByte(0x80 + 50);
    SendDataByte(0x01);
  });
}

// SetUp records one run three ways: as a trace, as the program's own VCD, and as that VCD
// rewritten in a capture style with other signal names and another sample rate. A replay reads the
// last one only with --map.
class HeadlessReplayTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    trace = dir / "run.txt";
    ours = dir / "run.vcd";
    theirs = dir / "analyser.vcd";
    RecordTwoDots(trace, ours);
    // A logic analyser at 3.3 MHz with its own names for the lines.
    test_support::CaptureStyle analyser;
    analyser.names = {"SDA", "DC", "RES", "SEL", "", "", "", "", "", "CLK", "", ""};
    // 3.3 samples per microsecond, a rate that differs from the program's own VCD.
    analyser.samplesPerUs = 3.3;
    test_support::WriteCapture(test_support::ReadOurVcd(ours), analyser, theirs);
  }

  fs::path trace;
  fs::path ours;
  fs::path theirs;
};

TEST_F(HeadlessReplayTest, PrintsTheLogAndWritesTheDotsWithoutADisplay) {
  // The expected picture is white at 102 x 65, with the two dots black.
  QImage twoDots(102, 65, QImage::Format_RGB32);
  twoDots.fill(Qt::white);
  twoDots.setPixel(0, 0, qRgb(0, 0, 0));
  twoDots.setPixel(50, 47, qRgb(0, 0, 0));
  const struct {
    fs::path file;
    std::vector<std::string> map;
  } cases[] = {
      {trace, {}},
      {ours, {}},
      {theirs, {"--map", "SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const fs::path png = dir / (c.file.filename().string() + ".png");
    std::vector<std::string> arguments{"--replay", c.file.string(), "--png", png.string()};
    // Only the analyser's capture needs the pin map.
    arguments.insert(arguments.end(), c.map.begin(), c.map.end());
    const test_support::ProcessResult run = RunWithoutDisplay(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Each write is logged as the replay decodes it, and the 918 equal data bytes are folded into
    // one "× 918" line.
    const std::string log =
        "reset\n"
        "command 0x20 basic set\n"
        "command 0x0C display normal\n"
        "command 0x40 bank 0\n"
        "command 0x80 column 0\n"
        "data 0x00 \u00D7 918\n"
        "data 0x80\n"
        "command 0x45 bank 5\n"
        "command 0xB2 column 50\n"
        "data 0x01\n";
    ASSERT_THAT(run.out, StartsWith(log));
    // After the log comes one line naming the last picture, frame 3. The write count is matched
    // loosely, as digits and commas.
    EXPECT_THAT(run.out.substr(log.size()),
                MatchesRegex("last picture shown: frame 3, the end state at write [0-9,]+\n"))
        << "the noise after init, the cleared glass, the two dots";
    const QImage dots(QString::fromStdString(png.string()));
    ASSERT_FALSE(dots.isNull());
    // Both images are brought to RGB32 so that formats do not decide the comparison.
    QImage shown = dots.convertToFormat(QImage::Format_RGB32);
    shown.setColorSpace(twoDots.colorSpace());  // the dots are compared, not the file's colour tags
    EXPECT_EQ(shown, twoDots);
  }
}

TEST_F(HeadlessReplayTest, ABadRecordingEndsWithCodeOneNamingFileAndLineAndNoPicture) {
  const fs::path bad = dir / "bad.txt";
  std::ofstream(bad) << "0x378 0xfc\n0x378 0xfe\n0x37a 0x3\n";
  const fs::path png = dir / "end.png";
  const struct {
    fs::path file;
    std::string message;  // after "lcdpanel: " and the file's path
  } cases[] = {
      {bad,
       ":3: `0x37a 0x3` is not a port write: each line of a trace is a port and a value, such as "
       "`0x378 0xfe`\n"},
      {theirs,
       ": the capture has no signal named AUTOFD_CLK for pin 14 (the clock) and STROBE_SDATA for "
       "pin 1 (the serial data); it has "},
      {dir / "missing.vcd", ": cannot open: No such file or directory\n"},
  };
  // Without --map, the analyser capture lacks the signal names a replay looks for, and the message
  // goes on to list the names it has. A missing file gives the system's error text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const test_support::ProcessResult run =
        RunWithoutDisplay({"--replay", c.file.string(), "--png", png.string()});
    EXPECT_EQ(run.exitCode, kExitRefused);
    EXPECT_THAT(run.err, StartsWith("lcdpanel: " + c.file.string() + c.message));
    // No picture is left after any refused recording.
    EXPECT_FALSE(fs::exists(png));
  }
}

TEST_F(HeadlessReplayTest, AnOutputThatCannotBeWrittenOrIsAnotherFileOfTheRunStopsTheStart) {
  const fs::path png = dir / "out.png";
  const fs::path frames = dir / "frames";
  const fs::path record = dir / "record.vcd";
  const fs::path captures = dir / "captures";
  fs::create_directory(captures);
  const struct {
    std::vector<std::string> arguments;
    std::string message;  // after "lcdpanel: "
  } cases[] = {
      {{"--replay", trace.string(), "--png", png.string(), "--png-end",
        (dir / "." / "out.png").string()},
       "--png-end " + (dir / "." / "out.png").string() + ": it is the same file as --png " +
           png.string() + ", which it would overwrite."},
      {{"--replay", trace.string(), "--frames", frames.string(), "--png",
        (frames / "0001.png").string()},
       "--png " + (frames / "0001.png").string() + ": it names a frame that --frames " +
           frames.string() + " writes"},
      {{"--do", "init", "--port", "vcd:" + record.string(), "--png",
        (dir / "missing" / "x.png").string()},
       "cannot write " + (dir / "missing" / "x.png").string() + ": its folder does not exist."},
      {{"--do", "init", "--port", "vcd:" + record.string(), "--png", record.string()},
       "--png " + record.string() + ": it names the file of the record vcd:" + record.string() +
           ", which it would overwrite."},
      {{"--do", "init", "--port", "capture:" + captures.string(), "--png",
        (captures / "0001.png").string()},
       "--png " + (captures / "0001.png").string() +
           ": it names a frame of capture:" + captures.string() + ", which it would overwrite."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const test_support::ProcessResult run = RunWithoutDisplay(c.arguments);
    EXPECT_EQ(run.exitCode, kExitRefused);
    EXPECT_THAT(run.err, StartsWith("lcdpanel: " + c.message));
    EXPECT_EQ(run.out, "") << "nothing played";
    EXPECT_FALSE(fs::exists(png));
    EXPECT_FALSE(fs::exists(frames));
    // No output, record or capture frame may exist after a refusal.
    EXPECT_FALSE(fs::exists(record)) << "no record started";
    EXPECT_EQ(Names(captures), std::vector<std::string>{});
  }
}

TEST_F(HeadlessReplayTest, APictureOnStandardOutputSendsTheLogToStandardError) {
  // "-" and "/dev/stdout" both put the picture on standard output. The log then moves to standard
  // error, so the output bytes alone must load as a 102 x 65 PNG.
  for (const char* out : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(out);
    const test_support::ProcessResult run =
        RunWithoutDisplay({"--replay", trace.string(), "--png", out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    QImage dots;
    EXPECT_TRUE(dots.loadFromData(reinterpret_cast<const uchar*>(run.out.data()),
                                  static_cast<int>(run.out.size()), "PNG"));
    EXPECT_EQ(dots.size(), QSize(102, 65));
    EXPECT_THAT(run.err, StartsWith("reset\ncommand 0x20 basic set\n"));
  }
}

TEST_F(HeadlessReplayTest, ALogWhoseReaderHasGoneEndsTheLogNotTheReplay) {
  int log[2];
  ASSERT_EQ(::pipe(log), 0);
  ::close(log[0]);  // the reader has gone before the first line
  const fs::path png = dir / "end.png";
  const fs::path errors = dir / "errors.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output is the write end of a pipe whose reader is closed, so its writes
  // fail and raise SIGPIPE unless that signal is ignored or handled. Standard error goes to a file
  // that is read afterwards.
  posix_spawn_file_actions_adddup2(&actions, log[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t replay = test_support::StartProcess(
      {LCDPANEL_EXECUTABLE, "--replay", trace.string(), "--png", png.string()}, {"DISPLAY"},
      &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(log[1]);
  // The replay must still finish with 0, write nothing to standard error and write its picture.
  EXPECT_EQ(test_support::WaitExit(replay), 0);
  EXPECT_EQ(Read(errors), "");
  EXPECT_TRUE(QImage(QString::fromStdString(png.string())).size() == QSize(102, 65));
}

TEST_F(HeadlessReplayTest, AWindowReplayOfAFileThatCannotBeReadIsRefusedAndOpensNoPort) {
  const fs::path missing = dir / "missing.vcd";
  const fs::path unused = dir / "unused.txt";
  // The recording is missing, so the window replay must be refused before the port the variable
  // names is opened.
  const test_support::ProcessResult run =
      RunWithoutDisplay({"--replay", missing.string()},
                        {"LCDPANEL_PORT=trace:" + unused.string(), "QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(run.exitCode, kExitRefused);
  EXPECT_THAT(run.err, HasSubstr("lcdpanel: " + missing.string() +
                                 ": cannot open: No such file or directory\n"));
  EXPECT_FALSE(fs::exists(unused));
}

TEST_F(CommandLinePortTest, ABadPictureRefusesTheStartNamingTheFileBeforeAnyPortIsOpened) {
  const std::filesystem::path trace = dir / "trace.txt";
  std::ofstream(dir / "text.png") << "not a picture";
  std::filesystem::create_directories(dir / "folder.png");
  // A PNG header that claims INT32_MAX by 1 dots. The next file's flag gives a header the expected
  // message reports as a CRC error.
  std::ofstream(dir / "widest.png") << test_support::PngWithHeader(INT32_MAX, 1);
  std::ofstream(dir / "crc.png") << test_support::PngWithHeader(1, 1, true);
  QImage photo(300, 200, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  ASSERT_TRUE(photo.save(QString::fromStdString((dir / "cut.jpg").string())));
  // Cutting the saved JPEG to half its size leaves data with no end marker.
  std::filesystem::resize_file(dir / "cut.jpg", std::filesystem::file_size(dir / "cut.jpg") / 2);
  ASSERT_TRUE(photo.save(QString::fromStdString((dir / "photo.tiff").string()), "tiff"));
  // 10000 one-dot frames, ten times the 1000 frames a picture may have.
  std::ofstream(dir / "long.gif") << test_support::GifFile(
      1, 1, std::vector<test_support::GifFrame>(10000, [](int, int) { return false; }), 10);
  const struct {
    std::string file;
    const char* cause;
  } cases[] = {
      {"photo.tiff", "it is a TIFF picture, which is not taken. Use one of "},
      {"long.gif", "it has 10000 frames; animations of up to 1000 frames are taken."},
      {"missing.png", "there is no such file. Check the name and the folder."},
      {"text.png", "it is not a picture in a format that can be read. Use one of "},
      {"folder.png",
       "it is a folder without PNG or BMP files. Give a picture file, or a folder "
       "of frames."},
      {"widest.png", "it has 2147483647 × 1 dots; pictures of up to 50 million dots are taken."},
      {"crc.png", "the picture is damaged or cut short (IHDR: CRC error)."},
      {"cut.jpg", "the picture is damaged or cut short (its JPEG data ends before its end marker)"},
  };
  // A desktop session's own folder, which Qt warns of where there is none.
  const std::filesystem::path runtime = dir / "runtime";
  std::filesystem::create_directory(runtime);
  // owner_all is mode 0700, the permissions Qt expects of XDG_RUNTIME_DIR, so Qt prints no warning
  // before the program's line.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  for (const auto& c : cases) {
    const std::string path = (dir / c.file).string();
    const test_support::ProcessResult run =
        RunWithoutDisplay({"--picture", path, "--port", "trace:" + trace.string()},
                          {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string()});
    EXPECT_EQ(run.exitCode, kExitRefused) << c.file << ": " << run.err;
    // One line, the program's own: no reader's complaint before it.
    EXPECT_THAT(run.err, StartsWith("lcdpanel: Cannot load the picture " + path + ": " + c.cause));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The formats named in a refusal must not include SVGZ, one the picture reading refuses.
    EXPECT_THAT(run.err, Not(HasSubstr("SVGZ"))) << "a format that is refused is not offered";
    EXPECT_FALSE(std::filesystem::exists(trace)) << c.file << ": no port is opened";
  }
}

// What the bash completion offers for the line typed so far, called as bash
// calls it: the words split at blanks, the program's own path as the first,
// the cursor at the end of the line. compopt is caught, so that the options
// the completion sets (nospace, filenames) can be seen.
struct Offer {
  std::vector<std::string> replies;
  // Set when the completion called compopt -o nospace, so readline adds no space after the reply.
  bool nospace = false;
  bool filenames = false;
};

Offer Completions(const std::string& line, const std::filesystem::path& cwd) {
  // $1 is the folder to work in, $2 the completion file to source, $3 the executable and $4 the
  // line. compopt is a function that only records its arguments. read -ra splits the line at
  // blanks, and a trailing blank adds an empty word, so the cursor sits on a new word. _lcdpanel
  // gets the program, the current word and the word before it.
  const std::string script =
      "cd \"$1\" && source \"$2\" || exit 1\n"
      "options=\n"
      "compopt() { options+=\" $*\"; }\n"
      "COMP_LINE=$4 COMP_POINT=${#4}\n"
      "read -ra COMP_WORDS <<<\"$4\"\n"
      "[[ $4 == *[[:space:]] ]] && COMP_WORDS+=('')\n"
      "COMP_WORDS[0]=$3 COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      "_lcdpanel lcdpanel \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "printf '%s\\n' \"options:$options\" \"${COMPREPLY[@]}\"\n";
  // The empty "bash" fills $0, so the path, file, executable and line arrive as $1 to $4.
  const test_support::ProcessResult run =
      test_support::RunProcess({"bash", "--norc", "--noprofile", "-c", script, "bash", cwd.string(),
                                LCDPANEL_COMPLETION, LCDPANEL_EXECUTABLE, line});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Offer offer;
  std::istringstream lines(run.out);
  std::string options;
  // The first printed line holds the recorded compopt arguments.
  std::getline(lines, options);
  offer.nospace = options.find("-o nospace") != std::string::npos;
  offer.filenames = options.find("-o filenames") != std::string::npos;
  // Each further line is one reply. printf prints an empty COMPREPLY element as an empty line,
  // which becomes the "" reply the "vop=" row expects.
  for (std::string word; std::getline(lines, word);) offer.replies.push_back(word);
  return offer;
}

class CompletionTest : public test_support::TempDirTest {};

TEST_F(CompletionTest, OffersTheWordsThatFitWhereTheCursorIs) {
  // A folder and files with assorted endings, one in upper case. The rows show which of them each
  // option offers: recordings, pictures, any file, or only folders.
  std::filesystem::create_directory(dir / "shots");
  for (const char* file : {"run.vcd", "run.txt", "run.SR", "run.png", "run.doc", "logo.svg"}) {
    std::ofstream(dir / file) << "";
  }
  using ::testing::UnorderedElementsAreArray;
  const std::vector<std::string> pins{"pin1=", "pin2=", "pin3=", "pin4=",  "pin5=",  "pin6=",
                                      "pin7=", "pin8=", "pin9=", "pin14=", "pin16=", "pin17="};
  // Prefixes each tail with head, for rows whose replies keep text typed before the part being
  // completed.
  const auto with = [](const std::string& head, std::vector<std::string> tails) {
    for (std::string& tail : tails) tail.insert(0, head);
    return tails;
  };
  const struct {
    std::string line;
    std::vector<std::string> offered;  // what readline puts in place of the word's last part
    bool nospace;
  } cases[] = {
      {"lcdpanel --di", {"--dither"}, false},
      {"lcdpanel --p", {"--port", "--picture", "--png", "--png-end"}, false},
      {"lcdpanel --dither ", {"auto", "none", "ordered", "diffuse"}, false},
      // bash replaces only what follows the last '=' or ':'.
      {"lcdpanel --dither=o", {"ordered"}, false},
      {"lcdpanel --port ",
       {"auto", "ppdev:", "direct", "direct:", "emulator", "trace:", "vcd:", "capture:", "ftdi",
        "ftdi:", "gpio:", "spidev:", "mpsse", "mpsse:"},
       true},
      {"lcdpanel -p em", {"emulator"}, false},
      {"lcdpanel --port emulator,v", {"emulator,vcd:"}, true},
      {"lcdpanel --port emulator,vcd:r",
       {"run.vcd", "run.txt", "run.SR", "run.png", "run.doc"},
       false},
      {"lcdpanel --port=capture:", {"shots"}, false},
      // Each back end's options after its ':'.
      {"lcdpanel --port ftdi:",
       with("", {"serial=", "usb=", "interface=", "pin1=", "pin2=", "pin3=", "pin4=", "pin5=",
                 "pin6=", "pin7=", "pin8=", "pin9=", "pin14=", "pin16=", "pin17=", "pace="}),
       true},
      {"lcdpanel --port direct:", {"pace="}, true},
      // A quote opened after the ':', as people type it: readline replaces
      // what follows the quote, which keeps the text typed after it.
      {"lcdpanel --port ftdi:'serial=X;p",
       with("serial=X;",
            [&] {
              // Only the options starting with 'p' fit: the pin options and pace=.
              std::vector<std::string> keys = pins;
              keys.emplace_back("pace=");
              return keys;
            }()),
       true},
      {"lcdpanel --port ftdi:\"serial=X;pa", {"serial=X;pace="}, true},
      {"lcdpanel --port 'ftdi:serial=A1;pa", {"ftdi:serial=A1;pace="}, true},
      {"lcdpanel -p 'emulator,mpsse:dc=AD6;",
       with("emulator,mpsse:dc=AD6;", {"serial=", "usb=", "interface=", "dc=", "reset=", "hz="}),
       true},
      {"lcdpanel --port 'spidev:/dev/spidev0.0;gpio=/dev/gpiochip0;m",
       {"spidev:/dev/spidev0.0;gpio=/dev/gpiochip0;mode="},
       true},
      {"lcdpanel --port 'gpio:/dev/gpiochip0;pin1",
       with("gpio:/dev/gpiochip0;", {"pin1=", "pin14=", "pin16=", "pin17="}), true},
      // Recordings and pictures by their names, and folders.
      {"lcdpanel --replay ", {"run.vcd", "run.txt", "run.SR", "shots"}, false},
      {"lcdpanel --picture ", {"run.png", "logo.svg", "shots"}, false},
      {"lcdpanel --picture 'l", {"logo.svg"}, false},
      {"lcdpanel --png ",
       {"run.vcd", "run.txt", "run.SR", "run.png", "run.doc", "logo.svg", "shots"},
       false},
      {"lcdpanel --frames ", {"shots"}, false},
      {"lcdpanel --do init,f", {"init,fill", "init,fill102", "init,font=", "init,fps="}, true},
      // Nothing follows the '=' yet, and no space is added after it.
      {"lcdpanel --do init,vop=", {""}, true},
      {"lcdpanel --do draw,p", {"draw,pause=", "draw,pattern=", "draw,play="}, true},
      {"lcdpanel --send draw,p", {"draw,pattern=", "draw,play="}, true},
      {"lcdpanel --send draw,pa", {"draw,pattern="}, true},
      // After a word's '=', the names it takes.
      {"lcdpanel --do init,pattern=c", {"checker", "checker8"}, false},
      {"lcdpanel --send pattern=",
       {"checker", "checker8", "hlines", "vlines", "border", "gradient"},
       false},
      {"lcdpanel --send h", {"hv-gen="}, true},
      {"lcdpanel --do=d", {"draw"}, false},
      {"lcdpanel --list-ports --v", {"--version"}, false},
      {"lcdpanel --map ", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Offer offer = Completions(c.line, dir);
    // Replies are compared as sets, since bash does not depend on their order.
    EXPECT_THAT(offer.replies, UnorderedElementsAreArray(c.offered));
    EXPECT_EQ(offer.nospace, c.nospace);
  }
  // filenames is set for --replay, so bash treats its replies as paths. It is not set for --do.
  EXPECT_TRUE(Completions("lcdpanel --replay r", dir).filenames);
  EXPECT_FALSE(Completions("lcdpanel --do i", dir).filenames);
}

// The words come from the program's tables: every operation, every type of
// port and every option a type takes, each one the program reads.
TEST_F(CompletionTest, OffersEveryOperationEveryPortTypeAndItsOptions) {
  for (const panel::ListFor list : {panel::ListFor::kScript, panel::ListFor::kRunningPanel}) {
    // kScript is the list completed after --do, and kRunningPanel the list after --send.
    const std::string option = list == panel::ListFor::kScript ? "--do" : "--send";
    std::vector<std::string> expected;
    for (const panel::Operation& operation : panel::Operations()) {
      // Operations that wait are left out of the running panel's list, and a word taking a value
      // is offered with its '='.
      if (operation.waits && list == panel::ListFor::kRunningPanel) continue;
      expected.push_back(std::string(operation.word) +
                         (operation.value == panel::ValueKind::kNone ? "" : "="));
    }
    EXPECT_THAT(Completions("lcdpanel " + option + " ", dir).replies,
                ::testing::UnorderedElementsAreArray(expected))
        << option;
  }
  const std::vector<std::string> offered = Completions("lcdpanel --port ", dir).replies;
  for (const portio::BackendType& type : portio::BackendTypes()) {
    // A type that takes a path is offered as its name and ':', cut from its form, so "ppdev:PATH"
    // gives "ppdev:". Other types are offered under their bare name.
    EXPECT_THAT(offered, Contains(type.TakesPath() ? type.Form().substr(0, type.name.size() + 1)
                                                   : std::string(type.name)))
        << type.name;
  }
  for (const std::string& candidate : offered) {
    // Every offer must name a real type before any ':'.
    EXPECT_NE(portio::FindBackendType(candidate.substr(0, candidate.find(':'))), nullptr)
        << candidate;
  }
  // Every option offered after an entry is one the setting reads: taken, or
  // refused for its value, never as an option the type lacks.
  int options = 0;
  for (const portio::BackendType& type : portio::BackendTypes()) {
    // Types that take a path get "/dev/x;" before their options. The opening quote keeps ';'
    // inside one word.
    const std::string entry = std::string(type.name) + (type.TakesPath() ? ":/dev/x;" : ":");
    const std::vector<std::string> keys = Completions("lcdpanel --port '" + entry, dir).replies;
    // A type offers options exactly when its options are not kNoOptions.
    EXPECT_EQ(keys.empty(), type.options == portio::kNoOptions) << type.name;
    for (const std::string& key : keys) {
      ++options;
      try {
        // Each reply holds the whole entry, so adding "1" gives a setting to parse, such as
        // "direct:pace=1". A refusal for the value is allowed, but not one saying the type has no
        // such option.
        portio::ParsePortSetting(key + "1", "--port");
      } catch (const portio::PortError& e) {
        EXPECT_THAT(e.what(), Not(HasSubstr("takes no option"))) << key;
      }
    }
  }
  // At least 30 options must be checked over all the types.
  EXPECT_GE(options, 30);
}

TEST_F(CompletionTest, OffersEveryOptionOfTheHelp) {
  const test_support::ProcessResult help = RunWithoutDisplay({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  const std::vector<std::string> offered = Completions("lcdpanel --", dir).replies;
  std::istringstream text(help.out);
  int options = 0;
  for (std::string word; text >> word;) {
    // Only words beginning "--" and a letter are option names. "[--port" does not begin with "--"
    // and is skipped, which leaves the headings of the option list.
    if (word.rfind("--", 0) != 0 || word.size() < 3 || !std::isalpha(word[2])) continue;
    // A word is cut at the first character that is not lower case or '-', so "--do," gives "--do".
    word = word.substr(0, word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", 2));
    ++options;
    EXPECT_THAT(offered, ::testing::Contains(word));
  }
  // At least 9 option names must have been found, so a changed help layout cannot pass by matching
  // none.
  EXPECT_GE(options, 9);
}

}  // namespace

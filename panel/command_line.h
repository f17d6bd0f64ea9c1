#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>
#include <string>

#include "display/picture_file.h"
#include "panel/exit_codes.h"
#include "portio/port_setup.h"
#include "replay/headless_replay.h"
#include "replay/pin_map.h"

namespace panel {

// What the command line asks of this run.
struct CommandLine {
  enum class Action {
    kRunPanel,
    kHelp,
    kVersion,
    kListPorts,
    kUsageError,
    kReplayWindow,    // --replay FILE: the emulated display's window alone
    kReplayHeadless,  // --replay FILE --png OUT, --png-end OUT or --frames DIR: no window
  };

  Action action = Action::kRunPanel;
  QString program = QStringLiteral("lcdpanel");      // as messages name it
  std::optional<std::string> port;                   // --port SETTING
  std::optional<QString> picture;                    // --picture FILE
  display::Dither dither = display::kDefaultDither;  // --dither METHOD
  QString error;                                     // the complaint of a usage error, one line
  std::string replay;                                // --replay FILE
  replay::HeadlessOutputs outputs;                   // --png OUT, --png-end OUT, --frames DIR
  std::optional<replay::PinMap> signalNames;         // --map PINMAP
};

// Reads the arguments, the program first. Needs no application object, so it
// runs before anything asks for a screen. Qt's own options (-platform,
// -session, -style ...) are accepted and left for the application object.
CommandLine ParseCommandLine(const QStringList& arguments);
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The port setting in force, --port over LCDPANEL_PORT, and the name that
// messages about it use.
struct PortChoice {
  std::string setting;
  portio::PortOptions options;
};
PortChoice ChoosePort(const CommandLine& command);

// Does what ends the run before the panel opens: prints the help, the version,
// the port list or a usage error, or replays a recording without a window, and
// returns the exit code; nullopt when a window is to open.
std::optional<int> RunWithoutPanel(const CommandLine& command, std::ostream& out,
                                   std::ostream& err);

}  // namespace panel

#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "display/picture_file.h"
#include "panel/panel_operations.h"
#include "portio/port_setup.h"
#include "replay/headless_replay.h"
#include "replay/signal_names.h"

namespace panel {

// What the command line asks of this run.
struct CommandLine {
  enum class Action {
    kRunPanel,
    kHelp,
    kCompletionWords,  // --completion-words: what the shell's completion offers
    kVersion,
    kListPorts,
    kUsageError,
    kReplayWindow,    // --replay FILE: the emulated display's window alone
    kReplayHeadless,  // --replay FILE with --png OUT, --png-end, --frames, --quiet or --json
    kDo,              // --do OPERATIONS: the panel's operations, no window, no display
    kSend,            // --send OPERATIONS: the operations on the panel already running
  };

  Action action = Action::kRunPanel;
  QString program = QStringLiteral("lcdpanel");      // as messages name it
  std::optional<std::string> port;                   // --port SETTING
  std::optional<std::string> picture;                // --picture FILE
  display::Dither dither = display::kDefaultDither;  // --dither METHOD
  QString error;                                     // the complaint of a usage error, one line
  std::string replay;                                // --replay FILE
  replay::HeadlessOutputs outputs;                   // --png, --png-end, --frames, --quiet, --json
  std::optional<replay::SignalNames> signalNames;    // --map PINMAP
  std::vector<OperationWord> operations;             // --do OPERATIONS, every list joined
  QString send;                                      // --send OPERATIONS, the words checked
  std::size_t sendCount = 0;                         // how many words --send gives
  std::string qtPlatform;                            // Qt's -platform NAME
  std::string qtDisplay;                             // Qt's -display NAME
  std::string qtPlatformPluginPath;                  // Qt's -platformpluginpath DIR

  // Whether the run shows a window, and so needs a display.
  [[nodiscard]] bool ShowsWindow() const {
    return action == Action::kRunPanel || action == Action::kReplayWindow;
  }
  // Whether the run drives a port.
  [[nodiscard]] bool DrivesPort() const {
    return action == Action::kRunPanel || action == Action::kDo;
  }
};

// Reads the arguments, the program first: each byte of the command line as
// one Latin-1 character, as the argv form passes them. Needs no application
// object, so it runs before anything asks for a screen. Qt's own options
// (-platform, -session, -style ...) are accepted and left for the application
// object.
CommandLine ParseCommandLine(const QStringList& arguments);
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The port setting in force, --port over LCDPANEL_PORT, and the name that
// messages about it use. --do with --png reads the dots of an emulated
// display: it is the default then, and added when the setting names none.
// --do with --frames DIR adds capture:DIR, with the emulated display as the
// default too.
struct PortChoice {
  std::string setting;
  portio::PortOptions options;
};
PortChoice ChoosePort(const CommandLine& command);

}  // namespace panel

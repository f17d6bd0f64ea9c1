#include "panel/run_without_panel.h"

#include <unistd.h>

#include <optional>

#include "panel/bus_client.h"
#include "panel/completion_words.h"
#include "panel/exit_codes.h"
#include "panel/help_text.h"
#include "panel/output_paths.h"
#include "portio/port_list.h"
#include "replay/headless_replay.h"

namespace panel {

std::optional<int> RunWithoutPanel(const CommandLine& command, std::ostream& out,
                                   std::ostream& err) {
  switch (command.action) {
    case CommandLine::Action::kRunPanel:
    case CommandLine::Action::kReplayWindow:
    case CommandLine::Action::kDo:
      return std::nullopt;
    case CommandLine::Action::kSend:
      return SendToRunningPanel(command.send, command.sendCount, command.picture, err);
    case CommandLine::Action::kReplayHeadless: {
      replay::HeadlessOutputs outputs = command.outputs;
      outputs.charset = replay::LocaleCharset();
      // A picture on standard output keeps it to itself.
      return replay::ReplayHeadless(
          command.replay, command.signalNames, outputs,
          WritesStandardOutput(command.outputs) ? err : out, err,
          ::isatty(STDERR_FILENO) == 1 ? std::optional(replay::kProgressAfter) : std::nullopt);
    }
    case CommandLine::Action::kHelp:
      out << HelpText(command.program).toStdString();
      return kExitNormal;
    case CommandLine::Action::kCompletionWords:
      out << CompletionWords();
      return kExitNormal;
    case CommandLine::Action::kVersion:
      out << command.program.toStdString() << ' ' << LCDPANEL_VERSION << '\n';
      return kExitNormal;
    case CommandLine::Action::kListPorts: {
      const PortChoice choice = ChoosePort(command);
      out << portio::ListPorts(choice.setting, choice.options);
      return kExitNormal;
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

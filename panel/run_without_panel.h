#pragma once

#include <optional>
#include <ostream>

#include "panel/command_line.h"

namespace panel {

// Does what ends the run before the panel opens: prints the help, the version,
// the port list or a usage error, replays a recording without a window, or
// sends operations to the panel already running, and returns the exit code;
// nullopt when the panel or a window is to open.
std::optional<int> RunWithoutPanel(const CommandLine& command, std::ostream& out,
                                   std::ostream& err);

}  // namespace panel

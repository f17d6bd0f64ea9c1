#pragma once

namespace panel {

// The exit codes of lcdpanel, as the README lists them.
enum ExitCode : int {
  kExitNormal = 0,
  // The start was refused; nothing was written to any port.
  kExitRefused = 1,
  // A command-line usage error: an unknown option, a stray argument, a missing
  // or unusable value, options that do not go together.
  kExitUsage = 2,
  // The run ended the orderly way, but a record lost writes: its file is short.
  kExitRecordIncomplete = 3,
  // A real port (a parallel port, a USB adapter, GPIO lines) reported lost
  // writes during the run: the display missed some. Wins over 3 when both.
  kExitPortWritesLost = 4,
};

}  // namespace panel

#pragma once

// The exit codes of lcdpanel, as the README lists them.
enum ExitCode : int {
  kExitNormal = 0,
  // The start was refused; nothing was written to any port.
  kExitRefused = 1,
  // A command-line usage error: an unknown option, a stray argument, a missing
  // value.
  kExitUsage = 2,
  // The run ended the orderly way, but a record lost writes: its file is short.
  kExitRecordIncomplete = 3,
};

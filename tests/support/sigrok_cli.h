#pragma once

// sigrok-cli with our protocol decoder from the source tree, for the tests of
// the replay; LCDPANEL_SIGROK_DECODERS is the folder of the decoder.

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace test_support {

// Runs sigrok-cli with args.
inline ProcessResult Sigrok(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sigrok-cli"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, {"SIGROKDECODE_DIR=" LCDPANEL_SIGROK_DECODERS});
}

}  // namespace test_support

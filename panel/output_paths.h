#pragma once

#include <string>
#include <vector>

#include "panel/command_line.h"
#include "portio/port_setup.h"
#include "replay/headless_replay.h"

namespace panel {

// The files that the run writes whole (--png, --png-end, --gif), each with
// the option that names it.
std::vector<portio::WholeFileOutput> WholeFileOutputs(const replay::HeadlessOutputs& outputs);

// Refuses, before anything of the run is opened, an output that cannot be
// written where it is to go, and one that is the same file as the recording
// that --replay plays, as an output before it or as a frame that --frames
// writes: the message, naming the option, the file and the cause, or empty
// when every output can go ahead. The records of the port setting are held to
// the same rule where the port opens them (portio::PortOptions::outputs).
std::string RefusedOutput(const CommandLine& command);

// Whether one of outputs goes to standard output, where the replay's log
// then does not go.
bool WritesStandardOutput(const replay::HeadlessOutputs& outputs);

}  // namespace panel

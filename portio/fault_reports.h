#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace portio {

// Where a write that could not reach its port is reported. The default handler
// prints the message to stderr.
using WriteFaultHandler = std::function<void(const std::string& message)>;
void SetWriteFaultHandler(WriteFaultHandler handler);

// Called by a back end that lost a write after start. Back ends report a lasting
// fault once, not once per write.
void ReportWriteFault(const std::string& message);

// The same, from a back end that reaches a real port (a parallel port, a USB
// adapter, GPIO lines): the display itself missed writes, which the exit code
// tells a script.
void ReportPortWriteFault(const std::string& message);

// How many times ReportPortWriteFault was called in this process; a run
// compares the count at its end with the count at its start.
std::size_t PortWriteFaultCount();

}  // namespace portio

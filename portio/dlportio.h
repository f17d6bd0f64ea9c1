#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "portio/port_backend.h"

// Writes value to the I/O port, through the back end installed at start, in
// call order and complete before it returns. Writes made while no back end is
// installed are lost, as on a machine whose port does not answer.
void DlPortWritePortUchar(std::uint16_t port, std::uint8_t value);

namespace portio {

// Makes backend the receiver of every DlPortWritePortUchar; nullptr discards
// writes. The caller keeps ownership. Returns the back end it replaces.
PortBackend* InstallPortBackend(PortBackend* backend);

// Tells the installed back end that an operation has ended (see
// PortBackend::EndOfOperation).
void EndOfOperation();

// Installs a back end for the lifetime of this object and restores the one
// before it afterwards.
class ScopedPortBackend {
 public:
  explicit ScopedPortBackend(PortBackend& backend) : previous_(InstallPortBackend(&backend)) {}
  ScopedPortBackend(const ScopedPortBackend&) = delete;
  ScopedPortBackend& operator=(const ScopedPortBackend&) = delete;
  ~ScopedPortBackend() { InstallPortBackend(previous_); }

 private:
  PortBackend* previous_;
};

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

// Writes to a port other than the data register (0x378) and the control
// register (0x37A), which a back end that reaches a real port drops: the first
// is reported, the rest are dropped without a word.
class DroppedPorts {
 public:
  // who names the back end, as in "ppdev:/dev/parport0".
  void Drop(const std::string& who, std::uint16_t port);

 private:
  bool reported_ = false;
};

}  // namespace portio

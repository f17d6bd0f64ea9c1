#pragma once

#include <cstddef>
#include <cstdint>

#include "panel/write_fault_reports.h"
#include "portio/port_backend.h"

namespace panel {

// Ends the run the same way however the process ends, short of SIGKILL:
// LinesOff as the last write, the end of that operation, then the port closed
// (records completed, devices released), once. The orderly exit calls Finish; an exit() from
// elsewhere, as Qt's X11 plugin makes when the display server goes away, or std::terminate reaches
// it through a hook.
class EndOfRun final : private portio::PortBackend {
 public:
  // Makes port the receiver of DlPortWritePortUchar, seen through this object,
  // which notes whether LinesOff was the last write; and arms the hook.
  EndOfRun(portio::PortBackend& port, WriteFaultReports& reports);
  // Finishes, if that has not happened, and disarms the hook.
  ~EndOfRun() override;
  EndOfRun(const EndOfRun&) = delete;
  EndOfRun& operator=(const EndOfRun&) = delete;

  // LinesOff unless it was the last write, the end of the operation, then the
  // port closed; later writes are lost. Returns the exit code: kExitNormal,
  // kExitPortWritesLost when a real port lost writes since construction, else
  // kExitRecordIncomplete when a record lost writes. Only the first call of
  // either Finish does anything.
  int Finish();

  // The same without LinesOff: the display keeps showing what was sent, as a
  // script that ran its list to the end wants.
  int FinishKeepingLines();

 private:
  int FinishWith(bool linesOff);
  void Write(std::uint16_t port, std::uint8_t value) override;
  void EndOfOperation() override { port_.EndOfOperation(); }

  portio::PortBackend& port_;
  WriteFaultReports& reports_;
  portio::PortBackend* previous_;
  std::size_t portFaultsBefore_;
  bool linesOffLast_ = false;
  bool finished_ = false;
  int exitCode_ = 0;
};

}  // namespace panel

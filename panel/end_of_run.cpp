#include "panel/end_of_run.h"

#include <cstdlib>
#include <exception>

#include "link/link.h"
#include "panel/exit_codes.h"
#include "parport/parport.h"
#include "portio/fault_reports.h"
#include "portio/installed_backend.h"

namespace panel {
namespace {

EndOfRun* armed = nullptr;
std::terminate_handler previousTerminate = nullptr;

void FinishArmed() {
  if (armed != nullptr) armed->Finish();
}

[[noreturn]] void FinishThenTerminate() {
  FinishArmed();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

}  // namespace

EndOfRun::EndOfRun(portio::PortBackend& port, WriteFaultReports& reports)
    : port_(port),
      reports_(reports),
      previous_(portio::InstallPortBackend(this)),
      portFaultsBefore_(portio::PortWriteFaultCount()) {
  // Handlers cannot be taken back, so they are registered once and find the
  // armed object, if any.
  static const bool registered =
      std::atexit(FinishArmed) == 0 && std::at_quick_exit(FinishArmed) == 0;
  (void)registered;
  previousTerminate = std::set_terminate(FinishThenTerminate);
  armed = this;
}

EndOfRun::~EndOfRun() {
  Finish();
  armed = nullptr;
  std::set_terminate(previousTerminate);
}

int EndOfRun::Finish() { return FinishWith(true); }

int EndOfRun::FinishKeepingLines() { return FinishWith(false); }

int EndOfRun::FinishWith(bool linesOff) {
  if (finished_) return exitCode_;
  finished_ = true;
  // An operation still going (cut short by an exit) ends here, and LinesOff
  // is one of its own, which a stop asked for before it does not cut.
  port_.EndOfOperation();
  if (linesOff && !linesOffLast_) LinesOff();
  // A back end that sends in batches sends it now; a capture takes its frame.
  port_.EndOfOperation();
  portio::InstallPortBackend(previous_);
  const std::vector<std::string> incomplete = port_.Close();
  reports_.Finish(incomplete);
  if (portio::PortWriteFaultCount() != portFaultsBefore_) {
    exitCode_ = kExitPortWritesLost;
  } else {
    exitCode_ = incomplete.empty() ? kExitNormal : kExitRecordIncomplete;
  }
  return exitCode_;
}

void EndOfRun::Write(std::uint16_t port, std::uint8_t value) {
  port_.Write(port, value);
  // LinesOff is the only write of 0x00 to the data register.
  linesOffLast_ = port == parport::kDataRegister && value == 0x00;
}

}  // namespace panel

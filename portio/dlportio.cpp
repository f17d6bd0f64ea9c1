#include "portio/dlportio.h"

#include <cstdio>
#include <iostream>
#include <utility>

namespace portio {
namespace {

class DiscardingBackend final : public PortBackend {
 public:
  void Write(std::uint16_t /*port*/, std::uint8_t /*value*/) override {}
};

DiscardingBackend discarding;
std::size_t portWriteFaults = 0;
PortBackend* installed = &discarding;

void PrintToStderr(const std::string& message) { std::cerr << "lcdpanel: " << message << '\n'; }

WriteFaultHandler& FaultHandler() {
  static WriteFaultHandler handler = PrintToStderr;
  return handler;
}

}  // namespace

PortBackend* InstallPortBackend(PortBackend* backend) {
  PortBackend* previous = installed == &discarding ? nullptr : installed;
  installed = backend != nullptr ? backend : &discarding;
  return previous;
}

void EndOfOperation() { installed->EndOfOperation(); }

void SetWriteFaultHandler(WriteFaultHandler handler) {
  FaultHandler() = handler ? std::move(handler) : PrintToStderr;
}

void ReportWriteFault(const std::string& message) { FaultHandler()(message); }

void ReportPortWriteFault(const std::string& message) {
  ++portWriteFaults;
  ReportWriteFault(message);
}

std::size_t PortWriteFaultCount() { return portWriteFaults; }

void DroppedPorts::Drop(const std::string& who, std::uint16_t port) {
  if (reported_) return;
  reported_ = true;
  char number[8];
  std::snprintf(number, sizeof number, "0x%x", port);
  ReportPortWriteFault(who + ": a write to port " + number +
                       " was dropped: only the data register 0x378 and the control register "
                       "0x37a are reached. Later writes to it are dropped without a word.");
}

}  // namespace portio

void DlPortWritePortUchar(std::uint16_t port, std::uint8_t value) {
  portio::installed->Write(port, value);
}

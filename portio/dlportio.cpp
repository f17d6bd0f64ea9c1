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
std::size_t portWriteFailures = 0;
PortBackend* installed = &discarding;

void PrintToStderr(const std::string& message) { std::cerr << "lcdpanel: " << message << '\n'; }

WriteFailureHandler& FailureHandler() {
  static WriteFailureHandler handler = PrintToStderr;
  return handler;
}

}  // namespace

PortBackend* InstallPortBackend(PortBackend* backend) {
  PortBackend* previous = installed == &discarding ? nullptr : installed;
  installed = backend != nullptr ? backend : &discarding;
  return previous;
}

void EndOfOperation() { installed->EndOfOperation(); }

void SetWriteFailureHandler(WriteFailureHandler handler) {
  FailureHandler() = handler ? std::move(handler) : PrintToStderr;
}

void ReportWriteFailure(const std::string& message) { FailureHandler()(message); }

void ReportPortWriteFailure(const std::string& message) {
  ++portWriteFailures;
  ReportWriteFailure(message);
}

std::size_t PortWriteFailureCount() { return portWriteFailures; }

void DroppedPorts::Drop(const std::string& who, std::uint16_t port) {
  if (reported_) return;
  reported_ = true;
  char number[8];
  std::snprintf(number, sizeof number, "0x%x", port);
  ReportPortWriteFailure(who + ": a write to port " + number +
                         " was dropped: only the data register 0x378 and the control register "
                         "0x37a are reached. Later writes to it are dropped without a word.");
}

}  // namespace portio

void DlPortWritePortUchar(std::uint16_t port, std::uint8_t value) {
  portio::installed->Write(port, value);
}

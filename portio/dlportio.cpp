#include "portio/dlportio.h"

#include <iostream>
#include <utility>

namespace portio {
namespace {

class DiscardingBackend final : public PortBackend {
 public:
  void Write(std::uint16_t /*port*/, std::uint8_t /*value*/) override {}
};

DiscardingBackend discarding;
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

void SetWriteFailureHandler(WriteFailureHandler handler) {
  FailureHandler() = handler ? std::move(handler) : PrintToStderr;
}

void ReportWriteFailure(const std::string& message) { FailureHandler()(message); }

}  // namespace portio

void DlPortWritePortUchar(std::uint16_t port, std::uint8_t value) {
  portio::installed->Write(port, value);
}

#include "portio/real_port_backend.h"

#include <utility>

#include "parport/parport.h"
#include "portio/fault_reports.h"

namespace portio {

RealPortBackend::RealPortBackend(std::string who, std::chrono::nanoseconds pace)
    : who_(std::move(who)), pacer_(pace) {}

void RealPortBackend::Write(std::uint16_t port, std::uint8_t value) {
  if (!open_) return;  // the run is over
  // Any other port is nothing that the wire carries; on direct it is outside
  // the access granted, and writing it would crash.
  if (port != parport::kDataRegister && port != parport::kControlRegister) {
    droppedPorts_.Drop(who_, port);
    return;
  }
  if (!pacer_.BeforeWrite()) return;
  Send(port, value);
}

void RealPortBackend::EndOfOperation() {
  pacer_.EndOfOperation();
  if (open_) SendHeld();
}

void RealPortBackend::ReportLastingFault(const std::function<std::string()>& message) {
  if (std::exchange(faulty_, true)) return;
  ReportPortWriteFault(message());
}

std::vector<std::string> RealPortBackend::Close() {
  if (std::exchange(open_, false)) Release();
  return {};
}

}  // namespace portio

#include "portio/fault_reports.h"

#include <iostream>
#include <utility>

namespace portio {
namespace {

std::size_t portWriteFaults = 0;

void PrintToStderr(const std::string& message) { std::cerr << "lcdpanel: " << message << '\n'; }

WriteFaultHandler& FaultHandler() {
  static WriteFaultHandler handler = PrintToStderr;
  return handler;
}

}  // namespace

void SetWriteFaultHandler(WriteFaultHandler handler) {
  FaultHandler() = handler ? std::move(handler) : PrintToStderr;
}

void ReportWriteFault(const std::string& message) { FaultHandler()(message); }

void ReportPortWriteFault(const std::string& message) {
  ++portWriteFaults;
  ReportWriteFault(message);
}

std::size_t PortWriteFaultCount() { return portWriteFaults; }

}  // namespace portio

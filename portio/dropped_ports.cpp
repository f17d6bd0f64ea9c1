#include "portio/dropped_ports.h"

#include <cstdio>

#include "portio/fault_reports.h"

namespace portio {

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

#pragma once

#include <string>
#include <vector>

#include "portio/fault_reports.h"

namespace test_support {

// Collects every write fault reported while it lives.
class WriteFaults {
 public:
  WriteFaults() {
    portio::SetWriteFaultHandler([this](const std::string& m) { messages.push_back(m); });
  }
  WriteFaults(const WriteFaults&) = delete;
  WriteFaults& operator=(const WriteFaults&) = delete;
  ~WriteFaults() { portio::SetWriteFaultHandler(nullptr); }

  std::vector<std::string> messages;
};

}  // namespace test_support

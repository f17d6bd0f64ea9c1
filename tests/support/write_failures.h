#pragma once

#include <string>
#include <vector>

#include "portio/dlportio.h"

namespace test_support {

// Collects every write failure reported while it lives.
class WriteFailures {
 public:
  WriteFailures() {
    portio::SetWriteFailureHandler([this](const std::string& m) { messages.push_back(m); });
  }
  WriteFailures(const WriteFailures&) = delete;
  WriteFailures& operator=(const WriteFailures&) = delete;
  ~WriteFailures() { portio::SetWriteFailureHandler(nullptr); }

  std::vector<std::string> messages;
};

}  // namespace test_support

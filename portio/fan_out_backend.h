#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "portio/port_backend.h"

namespace portio {

// Hands every write to each of several back ends, in the order given.
class FanOutBackend final : public PortBackend {
 public:
  explicit FanOutBackend(std::vector<std::unique_ptr<PortBackend>> backends)
      : backends_(std::move(backends)) {}

  void Write(std::uint16_t port, std::uint8_t value) override {
    for (const auto& backend : backends_) backend->Write(port, value);
  }

  void EndOfOperation() override {
    for (const auto& backend : backends_) backend->EndOfOperation();
  }

  std::vector<std::string> Close() override {
    std::vector<std::string> incomplete;
    for (const auto& backend : backends_) {
      for (std::string& note : backend->Close()) incomplete.push_back(std::move(note));
    }
    return incomplete;
  }

 private:
  std::vector<std::unique_ptr<PortBackend>> backends_;
};

}  // namespace portio

#pragma once

// Stands in for the processor's port instructions and the kernel's grant of
// them, for the direct back end.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "portio/direct_backend.h"

namespace test_support {

// Stands in for the processor's port instructions: logs every call.
class FakePortIo final : public portio::PortIoCalls {
 public:
  [[nodiscard]] bool Available() const override { return available; }
  int Ioperm(unsigned long from, unsigned long count, bool on) override {
    char text[48];
    std::snprintf(text, sizeof text, "ioperm 0x%lx %lu %s", from, count, on ? "on" : "off");
    calls.emplace_back(text);
    return on ? iopermResult : 0;
  }
  void Outb(std::uint8_t value, std::uint16_t port) override {
    char text[32];
    std::snprintf(text, sizeof text, "outb 0x%x 0x%02x", port, value);
    calls.emplace_back(text);
  }

  bool available = true;
  int iopermResult = 0;
  std::vector<std::string> calls;
};

}  // namespace test_support

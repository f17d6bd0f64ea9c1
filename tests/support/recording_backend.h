#pragma once

#include <cstdint>
#include <vector>

#include "portio/port_backend.h"

namespace test_support {

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

// Keeps every write in memory, in order; what tests compare against.
class RecordingBackend final : public portio::PortBackend {
 public:
  void Write(std::uint16_t port, std::uint8_t value) override { writes.push_back({port, value}); }

  std::vector<PortWrite> writes;
};

}  // namespace test_support

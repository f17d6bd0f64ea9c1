#pragma once

#include <cstdint>
#include <vector>

#include "portio/port_backend.h"

namespace portio {

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

// Keeps every write in memory, in order; what tests compare against.
class RecordingBackend final : public PortBackend {
 public:
  void Write(std::uint16_t port, std::uint8_t value) override { writes.push_back({port, value}); }

  std::vector<PortWrite> writes;
};

}  // namespace portio

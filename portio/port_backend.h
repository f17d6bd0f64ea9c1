#pragma once

#include <cstdint>

namespace portio {

// One way of carrying port writes to the wire (or to a file, or to the emulated
// display). A back end that cannot reach its port at start refuses to open by
// throwing PortError; one that loses a write later says so through
// ReportWriteFailure and keeps taking writes.
class PortBackend {
 public:
  PortBackend() = default;
  PortBackend(const PortBackend&) = delete;
  PortBackend& operator=(const PortBackend&) = delete;
  virtual ~PortBackend() = default;

  // Makes one write of value to port, complete before it returns.
  virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
};

}  // namespace portio

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace portio {

// One way of carrying port writes to the wire (or to a file, or to the emulated
// display). A back end that cannot reach its port at start refuses to open by
// throwing PortError; one that loses a write later says so through
// ReportWriteFault and keeps taking writes. Destroying one closes it if
// Close has not.
class PortBackend {
 public:
  PortBackend() = default;
  PortBackend(const PortBackend&) = delete;
  PortBackend& operator=(const PortBackend&) = delete;
  virtual ~PortBackend() = default;

  // Makes one write of value to port, complete before it returns.
  virtual void Write(std::uint16_t port, std::uint8_t value) = 0;

  // The end of one operation: the panel calls it once after every handler and
  // every clock tick, and at exit after LinesOff, so the writes between two
  // calls are one whole operation. A back end that sends in batches (a USB
  // bit-bang adapter) sends what it holds here; the capture back end writes a
  // picture here if the shown dots changed. Back ends that write at once
  // ignore it.
  virtual void EndOfOperation() {}

  // Ends the run for this back end, after its last write: what is buffered
  // reaches its file, and files and devices are let go. Returns one sentence
  // for each record that lacks writes because writing it failed, none when
  // every record is whole. Only the first call does anything.
  virtual std::vector<std::string> Close() { return {}; }
};

}  // namespace portio

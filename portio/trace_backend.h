#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "portio/record_backend.h"
#include "portio/record_file.h"

namespace portio {

// Appends one line per write to a file: "0x378 0xfe\n", the lines of one
// operation handed to the kernel together at its end (see RecordBackend).
// Each operation begins with a line of its time in seconds since the record
// opened, "# t=0.500213\n", which readers that need no time skip.
class TraceBackend final : public RecordBackend {
 public:
  // Records into file, which has started.
  explicit TraceBackend(RecordFile file, Timing timing = {});
  // Opens path for appending. Throws PortError when it cannot.
  explicit TraceBackend(const std::string& path, Timing timing = {});
  ~TraceBackend() override;

 private:
  void OperationStarts(std::uint64_t write) override;
  void Record(std::uint64_t write, std::uint16_t port, std::uint8_t value) override;
  [[nodiscard]] std::uint64_t WritesKept(std::string_view lost,
                                         std::uint64_t writes) const override;
};

}  // namespace portio

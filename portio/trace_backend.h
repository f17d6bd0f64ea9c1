#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "portio/port_backend.h"
#include "portio/record_file.h"

namespace portio {

// Appends one line per write to a file: "0x378 0xfe\n". Lines are buffered and
// reach the file when the buffer fills and when the back end is destroyed at
// the orderly exit.
class TraceBackend final : public PortBackend {
 public:
  // Throws PortError when path cannot be opened for appending.
  explicit TraceBackend(const std::string& path);
  ~TraceBackend() override;

  void Write(std::uint16_t port, std::uint8_t value) override;

 private:
  void Flush();

  RecordFile file_;
  std::size_t used_ = 0;
  std::array<char, std::size_t{64} * 1024> buffer_{};
};

}  // namespace portio

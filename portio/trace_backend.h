#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "portio/port_backend.h"
#include "portio/record_file.h"

namespace portio {

// Appends one line per write to a file: "0x378 0xfe\n". Lines are buffered and
// reach the file when the buffer fills and when the back end closes.
class TraceBackend final : public PortBackend {
 public:
  // Records into file, which has started.
  explicit TraceBackend(RecordFile file);
  // Opens path for appending. Throws PortError when it cannot.
  explicit TraceBackend(const std::string& path);
  ~TraceBackend() override;

  void Write(std::uint16_t port, std::uint8_t value) override;
  std::vector<std::string> Close() override;

 private:
  void Flush();

  RecordFile file_;
  std::uint64_t writes_ = 0;
  std::uint64_t keptWrites_ = 0;  // of a record that stopped
  bool closed_ = false;
  std::size_t used_ = 0;
  std::array<char, std::size_t{64} * 1024> buffer_{};
};

}  // namespace portio

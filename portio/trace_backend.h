#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "portio/port_backend.h"
#include "portio/record_file.h"

namespace portio {

// Appends one line per write to a file: "0x378 0xfe\n". The lines of one
// operation are held and handed to the kernel together, in one write(2), at its
// end: a process killed at any moment leaves a file of whole operations, less
// at most the one in progress, at the cost of one system call per operation.
class TraceBackend final : public PortBackend {
 public:
  // Records into file, which has started.
  explicit TraceBackend(RecordFile file);
  // Opens path for appending. Throws PortError when it cannot.
  explicit TraceBackend(const std::string& path);
  ~TraceBackend() override;

  void Write(std::uint16_t port, std::uint8_t value) override;
  void EndOfOperation() override { Flush(); }
  std::vector<std::string> Close() override;

 private:
  void Flush();

  RecordFile file_;
  std::uint64_t writes_ = 0;
  std::uint64_t keptWrites_ = 0;  // of a record that stopped
  bool closed_ = false;
  std::size_t used_ = 0;
  std::string buffer_;  // its first used_ bytes are the lines held
};

}  // namespace portio

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parport/parport.h"
#include "portio/record_backend.h"
#include "portio/record_file.h"

namespace portio {

// Writes the levels of the connector's pins to a Value Change Dump file that
// logic-analyser software (PulseView, GTKWave, sigrok-cli) opens. Times are in
// microseconds, as RecordBackend stamps the writes; only changes are written,
// and a level that no write has set yet is "x". The header is in
// the file from the start, so that a record killed before its first operation
// ends can still be read; the steps of one operation are handed to the kernel
// together at its end (see RecordBackend), and the closing time step follows
// when the back end closes.
class VcdBackend final : public RecordBackend {
 public:
  // Records into file, which has started.
  explicit VcdBackend(RecordFile file, const Timing& timing = {});
  // Creates or empties path. Throws PortError when it cannot be opened.
  explicit VcdBackend(const std::string& path, const Timing& timing = {});
  ~VcdBackend() override;

 private:
  void OperationStarts(std::uint64_t write) override;
  void Record(std::uint64_t write, std::uint16_t port, std::uint8_t value) override;
  void Closing(std::uint64_t writes) override;
  [[nodiscard]] std::uint64_t WritesKept(std::string_view lost,
                                         std::uint64_t writes) const override;

  parport::ConnectorLevels levels_;
  parport::LineLevels written_{};  // what the file last says of each wire
  std::uint64_t stepped_ = 0;      // the time of the file's last step
};

}  // namespace portio

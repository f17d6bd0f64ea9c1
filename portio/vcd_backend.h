#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parport/parport.h"
#include "portio/port_backend.h"
#include "portio/record_file.h"

namespace portio {

// Writes the levels of the connector's pins to a Value Change Dump file that
// logic-analyser software (PulseView, GTKWave, sigrok-cli) opens. Time advances
// by one microsecond per port write, the pace of a legacy port; only changes
// are written, and a level that no write has set yet is "x". The steps of one
// operation are held and handed to the kernel in one write(2) at its end, so
// that a killed process leaves whole operations; the closing time step follows
// when the back end closes.
class VcdBackend final : public PortBackend {
 public:
  // Records into file, which has started.
  explicit VcdBackend(RecordFile file);
  // Creates or empties path. Throws PortError when it cannot be opened.
  explicit VcdBackend(const std::string& path);
  ~VcdBackend() override;

  void Write(std::uint16_t port, std::uint8_t value) override;
  void EndOfOperation() override { Flush(); }
  std::vector<std::string> Close() override;

 private:
  void Flush();

  RecordFile file_;
  parport::ConnectorLevels levels_;
  parport::LineLevels written_{};  // what the file last says of each wire
  std::uint64_t writes_ = 0;
  std::uint64_t keptWrites_ = 0;  // of a record that stopped
  bool closed_ = false;
  std::string buffer_;
};

}  // namespace portio

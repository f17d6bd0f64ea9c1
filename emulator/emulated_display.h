#pragma once

#include <cstdint>

#include "emulator/byte_log.h"
#include "emulator/controller_model.h"
#include "emulator/line_decoder.h"

namespace emulator {

// The display as a whole, fed every port write: the line decoder in front of
// the controller model, and a folded log of what was decoded. It is driven and
// read on one thread; a viewer compares Generation() to see whether anything
// changed since it last looked.
class EmulatedDisplay {
 public:
  void Write(std::uint16_t port, std::uint8_t value);

  // Grows with every write; equal values mean nothing has changed.
  [[nodiscard]] std::uint64_t Generation() const { return wire_.Counters().writes; }

  [[nodiscard]] const LineDecoder& Wire() const { return wire_; }
  [[nodiscard]] const ControllerModel& Controller() const { return controller_; }
  [[nodiscard]] const ByteLog& Log() const { return log_; }

 private:
  LineDecoder wire_;
  ControllerModel controller_;
  ByteLog log_;
};

}  // namespace emulator

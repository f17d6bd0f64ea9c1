#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "parport/parport.h"
#include "portio/port_setting.h"

namespace portio {

// The connector pins that a back end carries on numbered lines of its own (an
// FTDI chip's bit-bang lines, a GPIO chip's offsets), and their levels after
// each write. Every such back end needs the display's serial data, clock,
// selection and reset pins at least.
class PinMap {
 public:
  // Throws PortError naming the first needed pin that map leaves out, showing
  // example, a whole map, as the way to give one.
  PinMap(std::vector<PinLine> map, std::string_view example);

  [[nodiscard]] const std::vector<PinLine>& Lines() const { return lines_; }

  // Bit i is the level of the pin of Lines()[i] that levels give it: set when
  // high.
  [[nodiscard]] std::uint64_t LevelBits(const parport::ConnectorLevels& levels) const;
  // Every bit that LevelBits may set: one for each line.
  [[nodiscard]] std::uint64_t AllBits() const { return (std::uint64_t{1} << lines_.size()) - 1; }

 private:
  std::vector<PinLine> lines_;
  std::vector<const parport::Pin*> pins_;  // the pin of each line
};

}  // namespace portio

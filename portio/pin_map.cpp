#include "portio/pin_map.h"

#include <algorithm>
#include <string>
#include <utility>

#include "portio/port_error.h"

namespace portio {

PinMap::PinMap(std::vector<PinLine> map, std::string_view example) : lines_(std::move(map)) {
  for (const PinLine& line : lines_) pins_.push_back(parport::FindPin(line.pin));
  for (const parport::Pin* needed :
       {&parport::kSerialDataPin, &parport::kClockPin, &parport::DataPin(0), &parport::DataPin(1),
        &parport::DataPin(2)}) {
    if (std::find(pins_.begin(), pins_.end(), needed) == pins_.end()) {
      throw PortError("the map leaves out pin " + std::to_string(needed->number) +
                      ", which the display needs. Map pins 1, 14, 2, 3 and 4 at least, e.g. " +
                      std::string(example) + ".");
    }
  }
}

std::uint64_t PinMap::LevelBits(const parport::ConnectorLevels& levels) const {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    if (levels.High(*pins_[i])) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

}  // namespace portio

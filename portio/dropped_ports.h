#pragma once

#include <cstdint>
#include <string>

namespace portio {

// Writes to a port other than the data register (0x378) and the control
// register (0x37A), which a back end that reaches a real port drops: the first
// is reported, the rest are dropped without a word.
class DroppedPorts {
 public:
  // who names the back end, as in "ppdev:/dev/parport0".
  void Drop(const std::string& who, std::uint16_t port);

 private:
  bool reported_ = false;
};

}  // namespace portio

#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "parport/parport.h"

namespace replay {

// Which signal of a capture carries which line of the connector, by the
// signal's name; indexed like parport::kPins. An empty name: the capture does
// not have that line.
using SignalNames = std::array<std::string, parport::kPins.size()>;

// The places, in a SignalNames or a parport::LineLevels, of the two lines that a
// replay cannot do without.
inline constexpr std::size_t kClockIndex = parport::IndexOf(parport::kClockPin);
inline constexpr std::size_t kSerialDataIndex = parport::IndexOf(parport::kSerialDataPin);

// A pin map that cannot be used; the message says what is wrong with it.
class PinMapError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The names that our own VCD files give the lines: STROBE_SDATA, D0 ... D7,
// AUTOFD_CLK, INIT, SELECTIN.
[[nodiscard]] SignalNames OurSignalNames();

// "SDA=pin1,CLK=pin14,DC=D0,RES=D1": entries joined by ',', each the capture's
// name for a signal, '=', and the line it carries as pinN (1 to 9, 14, 16,
// 17) or D0 to D7, in any case. The clock (pin 14) and the serial data
// (pin 1) must be among them. Throws PinMapError.
[[nodiscard]] SignalNames ParsePinMap(std::string_view text);

// Whether two signal names are the same: case does not count.
[[nodiscard]] bool SameName(std::string_view a, std::string_view b);

// "pin 14 (the clock)", "pin 3 (D1, the reset line)", for messages.
[[nodiscard]] std::string DescribeLine(int line);

}  // namespace replay

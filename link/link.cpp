#include "link/link.h"

#include "parport/parport.h"
#include "portio/dlportio.h"

namespace {

using parport::kControlRegister;
using parport::kDataRegister;

constexpr std::uint8_t kSelectCommand = 0xFE;
constexpr std::uint8_t kSelectData = 0xFB;
constexpr std::uint8_t kResetLow = 0xFC;
constexpr std::uint8_t kAllLinesLow = 0x00;

// One write of a bit cell: the bit on the serial data pin and the clock pin
// at the given level, pin 16 (nInit) held low and pin 17 (nSelectIn) high. The
// first write of a cell takes the clock low with the bit; the second raises it
// while the bit holds.
constexpr std::uint8_t CellWrite(bool bit, bool clockHigh) {
  return static_cast<std::uint8_t>(
      parport::kSerialDataPin.BitFor(bit) | parport::kClockPin.BitFor(clockHigh) |
      parport::kInitPin.BitFor(false) | parport::kSelectInPin.BitFor(true));
}
constexpr std::uint8_t kOneClockLow = CellWrite(true, false);    // 0x02
constexpr std::uint8_t kOneClockHigh = CellWrite(true, true);    // 0x00
constexpr std::uint8_t kZeroClockLow = CellWrite(false, false);  // 0x03
constexpr std::uint8_t kZeroClockHigh = CellWrite(false, true);  // 0x01

void SendByte(std::uint8_t selection, std::uint8_t value) {
  DlPortWritePortUchar(kDataRegister, selection);
  for (int n = 7; n >= 0; --n) {
    if ((value & (1U << n)) != 0) {
      DlPortWritePortUchar(kControlRegister, kOneClockLow);
      DlPortWritePortUchar(kControlRegister, kOneClockHigh);
    } else {
      DlPortWritePortUchar(kControlRegister, kZeroClockLow);
      DlPortWritePortUchar(kControlRegister, kZeroClockHigh);
    }
  }
}

}  // namespace

void SendCommandByte(std::uint8_t value) { SendByte(kSelectCommand, value); }

void SendDataByte(std::uint8_t value) { SendByte(kSelectData, value); }

void PulseReset() {
  DlPortWritePortUchar(kDataRegister, kResetLow);
  DlPortWritePortUchar(kDataRegister, kSelectCommand);
}

void LinesOff() { DlPortWritePortUchar(kDataRegister, kAllLinesLow); }

#include "link/link.h"

#include "portio/dlportio.h"

namespace {

constexpr std::uint16_t kDataRegister = 0x378;
constexpr std::uint16_t kControlRegister = 0x37A;

constexpr std::uint8_t kSelectCommand = 0xFE;
constexpr std::uint8_t kSelectData = 0xFB;
constexpr std::uint8_t kResetLow = 0xFC;
constexpr std::uint8_t kAllLinesLow = 0x00;

// Bit cell: the first write puts the bit on pin 1 (control bit 0, inverted)
// and takes the clock on pin 14 low (control bit 1, inverted); the second
// raises the clock while the bit holds.
constexpr std::uint8_t kOneClockLow = 0x02;
constexpr std::uint8_t kOneClockHigh = 0x00;
constexpr std::uint8_t kZeroClockLow = 0x03;
constexpr std::uint8_t kZeroClockHigh = 0x01;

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

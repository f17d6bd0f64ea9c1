#include "display/display_operations.h"

#include "display/geometry.h"
#include "link/link.h"

namespace {

constexpr int kRampBytes = display::kColumns;

constexpr std::uint8_t kParameterSet = 0x21;
constexpr std::uint8_t kBasicSet = 0x20;
constexpr std::uint8_t kDisplayNormal = 0x0C;
constexpr std::uint8_t kBankZero = 0x40;
constexpr std::uint8_t kColumnZero = 0x80;

void FillMemory(std::uint8_t value) {
  SetHomeAddress();
  for (int i = 0; i < display::kMemoryBytes; ++i) SendDataByte(value);
}

}  // namespace

void SetHomeAddress() {
  SendCommandByte(kBankZero);
  SendCommandByte(kColumnZero);
}

void InitDisplay() {
  PulseReset();
  SendParameters(0x08, 0xB3, 0x10, 0x04);
}

void ClearDisplay() { FillMemory(0x00); }

void FillDisplay() { FillMemory(0xAA); }

void FillRamp() {
  for (int i = 0; i < kRampBytes; ++i) SendDataByte(static_cast<std::uint8_t>(0xFF - i));
}

void SendParameters(std::uint8_t hvGen, std::uint8_t vop, std::uint8_t bias, std::uint8_t temp) {
  SendCommandByte(kParameterSet);
  SendCommandByte(hvGen);
  SendCommandByte(vop);
  SendCommandByte(bias);
  SendCommandByte(temp);
  SendCommandByte(kBasicSet);
  SendCommandByte(kDisplayNormal);
}

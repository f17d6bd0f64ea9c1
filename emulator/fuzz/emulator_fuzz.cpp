// libFuzzer target: the emulated display fed arbitrary write streams. Each
// write is two input bytes, a port selector and the value: an even selector
// writes the data register, an odd one the control register, and selectors
// from 0xF0 up write port 0x370 + their low four bits, so neighbouring ports
// are hit too. The same function replays the seed corpus in the unit tests.

#include <cstddef>
#include <cstdint>

#include "emulator/contrast.h"
#include "emulator/emulated_display.h"
#include "parport/parport.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::uint16_t PortFor(std::uint8_t selector) {
  if (selector >= 0xF0) return static_cast<std::uint16_t>(0x370 + (selector & 0x0F));
  return (selector & 1U) != 0 ? parport::kControlRegister : parport::kDataRegister;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  emulator::EmulatedDisplay display;
  const std::size_t writes = size / 2;
  for (std::size_t i = 0; i < writes; ++i) display.Write(PortFor(data[2 * i]), data[2 * i + 1]);

  const emulator::WireCounters& counters = display.Wire().Counters();
  Require(counters.writes == writes);
  Require(counters.commandBytes + counters.dataBytes + counters.unselectedBytes <= writes / 8);
  Require(display.Wire().PendingBits() >= 0 && display.Wire().PendingBits() < 8);
  Require(display.Wire().InReset() == display.Controller().InReset());

  const emulator::ControllerModel& controller = display.Controller();
  Require(controller.Bank() >= 0 && controller.Bank() < emulator::kBanks);
  Require(controller.Column() >= 0 && controller.Column() < emulator::kColumns);
  std::size_t shown = 0;
  for (int row = 0; row < emulator::kRows; ++row) {
    for (int column = 0; column < emulator::kColumns; ++column) {
      shown += controller.DotShown(column, row) ? 1 : 0;
    }
  }
  Require(controller.Mode() != emulator::DisplayMode::kBlank || shown == 0);

  const emulator::Contrast contrast = emulator::ContrastForVop(controller.Params().vop);
  Require(contrast.unlit >= 0.0 && contrast.unlit < contrast.lit && contrast.lit <= 1.0);

  const emulator::ByteLog& log = display.Log();
  Require(log.Size() <= emulator::ByteLog::kCapacity);
  for (std::size_t i = 0; i < log.Size(); ++i) {
    Require(log.FromNewest(i).count >= 1);
    Require(!emulator::Describe(log.FromNewest(i)).empty());
  }
  return 0;
}

#include "emulator/fuzz/invariants.h"

#include "emulator/contrast.h"
#include "emulator/emulated_display.h"
#include "parport/parport.h"

namespace emulator {
namespace {

std::uint16_t PortFor(std::uint8_t selector) {
  if (selector >= 0xF0) return static_cast<std::uint16_t>(0x370 + (selector & 0x0F));
  return (selector & 1U) != 0 ? parport::kControlRegister : parport::kDataRegister;
}

}  // namespace

std::string BrokenInvariant(const std::uint8_t* data, std::size_t size) {
  EmulatedDisplay display;
  const std::size_t writes = size / 2;
  for (std::size_t i = 0; i < writes; ++i) display.Write(PortFor(data[2 * i]), data[2 * i + 1]);

  const WireCounters& counters = display.Wire().Counters();
  if (counters.writes != writes) return "every write is counted";
  if (counters.commandBytes + counters.dataBytes + counters.unselectedBytes > writes / 8) {
    return "a byte takes at least eight writes";
  }
  if (display.Wire().PendingBits() < 0 || display.Wire().PendingBits() >= 8) {
    return "a byte in progress has 0 to 7 bits";
  }
  if (display.Wire().InReset() != display.Controller().InReset()) {
    return "the controller is in reset exactly while the wire holds it there";
  }

  const ControllerModel& controller = display.Controller();
  if (controller.Bank() < 0 || controller.Bank() >= kBanks) return "the bank is in range";
  if (controller.Column() < 0 || controller.Column() >= kColumns) return "the column is in range";
  std::size_t shown = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      shown += controller.DotShown(column, row) ? 1 : 0;
    }
  }
  if (controller.Mode() == DisplayMode::kBlank && shown != 0) return "a blank display shows no dot";

  const Contrast contrast = ContrastForVop(controller.Params().vop);
  if (!(contrast.unlit >= 0.0 && contrast.unlit < contrast.lit && contrast.lit <= 1.0)) {
    return "lit dots are darker than unlit ones, within 0 to 1";
  }

  const ByteLog& log = display.Log();
  if (log.Size() > ByteLog::kCapacity) return "the log keeps at most its capacity";
  for (std::size_t i = 0; i < log.Size(); ++i) {
    if (log.FromNewest(i).count < 1) return "every log entry stands for one event or more";
    if (Describe(log.FromNewest(i)).empty()) return "every log entry has a text";
  }
  return {};
}

}  // namespace emulator

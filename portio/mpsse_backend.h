#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "portio/ftdi_backend.h"
#include "portio/port_section.h"
#include "portio/port_setting.h"
#include "portio/spi_backend.h"

namespace portio {

// An FTDI chip's MPSSE engine, as the mpsse back end drives it.
struct MpsseChip {
  std::string_view name;
  int interfaces;  // A, or A and B: the interfaces that have an engine
  double baseHz;   // what the engine's clock divisor divides: 60 MHz, or 12 MHz on an FT2232C/D
  bool highSpeed;  // takes the high-speed chips' clock commands (the 60 MHz clock, no adaptive
                   // or three-phase clocking)
};

// The engine of device's chip; nullptr for a chip without one (FT232R, FT-X).
const MpsseChip* FindMpsseChip(const FtdiDevice& device);

// The engine's clock divisor for the fastest clock at or below hz, and the
// clock a divisor gives.
int MpsseDivisor(const MpsseChip& chip, std::uint32_t hz);
double MpsseClock(const MpsseChip& chip, int divisor);

// The FTDI chips with an MPSSE engine that libftdi finds, with the clock each
// gives at the default hz= and whether this user may open it.
PortSection ListMpsseAdapters(FtdiCalls& calls);

// Hardware SPI from an FTDI chip's MPSSE engine (FT232H, FT2232H, FT4232H
// interfaces A and B, FT2232C/D interface A): AD0 the clock, AD1 the data out,
// AD3 the display's chip enable, low for each run of bytes and high between
// runs; D/C and RES on two more pins of the chip. The data changes at the
// falling clock edge and the controller takes it at the rising one. Each
// operation goes out at its end as one stream of engine commands, in one
// ftdi_write_data; "Off" takes RES, D/C and the chip select low.
//
// An adapter that stops taking commands (unplugged) is reported once; each
// later operation first looks for it again, by its serial number, and reopens
// it, as the ftdi back end does.
class MpsseBackend final : public SpiBackend {
 public:
  // Finds and opens the adapter that wanted names (the first with an engine
  // when it names none) and sets its engine up. Throws PortError naming the
  // value, the cause and the fix when it cannot; nothing has been sent then.
  explicit MpsseBackend(const BackendSpec& wanted,
                        std::unique_ptr<FtdiCalls> calls = SystemFtdiCalls());
  ~MpsseBackend() override;

  // The clock in force: the fastest the engine makes at or below hz=.
  [[nodiscard]] double ClockHz() const { return MpsseClock(*chip_, divisor_); }

 private:
  // The levels of the pins AD0..AD7 and AC0..AC7, as the engine sets them.
  struct Pins {
    std::uint8_t low;
    std::uint8_t high;
    friend bool operator==(const Pins&, const Pins&) = default;
  };

  void SendRuns(const ByteRuns& runs) override;
  // Lets the adapter go; the pins keep their levels.
  void Release() override;
  // Sets the opened adapter's engine up: 0, or the failed step's code with
  // *step, where given, naming the step.
  int SetUp(const char** step = nullptr);
  void SetUpOrRefuse(const FtdiDevice& device);
  // Finds the adapter again after it failed and reopens it; whether it did.
  bool Reconnect();
  // Whether the engine was last told to drive RES high.
  [[nodiscard]] bool ResetHigh() const;
  // The pins for the lines at levels, the chip select high or low.
  [[nodiscard]] Pins PinsFor(const ByteRun& levels, bool selected) const;
  // Appends the commands that set the pins to pins, where they differ.
  void SetPins(Pins pins);
  void ClockOut(const std::uint8_t* bytes, std::size_t size);

  std::unique_ptr<FtdiCalls> calls_;
  const MpsseChip* chip_ = nullptr;
  FtdiDevice device_;
  int interface_ = 1;
  int divisor_ = 0;
  unsigned dcPin_;
  unsigned resetPin_;
  Pins outputs_{};  // the directions: 1 drives the pin
  Pins pins_{};     // the levels the engine was last told
  std::vector<std::uint8_t> commands_;
};

}  // namespace portio

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "parport/parport.h"
#include "portio/real_port_backend.h"

namespace portio {

// A stretch of an operation as an SPI controller sends it: the levels of the
// display's reset line RES and its data/command line D/C, and how many bytes
// are clocked at those levels. A stretch of no bytes is a change of the lines
// alone, such as either edge of a reset pulse.
struct ByteRun {
  bool reset = true;  // RES high: the controller runs
  bool data = false;  // D/C high: data bytes; low: command bytes
  bool off = false;   // every data line low, as after LinesOff
  std::uint32_t count = 0;
  friend bool operator==(const ByteRun&, const ByteRun&) = default;
};

// Reads port writes through the connector's pins as the display's controller
// does and collects what an SPI controller has to send for them: the serial
// data (pin 1) shifted in at each rising edge of the clock (pin 14), most
// significant bit first, eight bits a byte whose kind the selection lines D0
// and D2 decide; RES following D1 (pin 3) and D/C following D0 (pin 2). Every
// data-register write starts a new byte, and no byte is taken while RES is low.
//
// A byte that is cut short, or ends an operation unfinished, cannot go over
// SPI, which sends whole bytes; nor can one with neither selection, which the
// controller would not take. Both are counted, not sent.
class ByteRuns {
 public:
  // Inline: every write of the run is decoded here.
  void Write(std::uint16_t port, std::uint8_t value) {
    if (port == parport::kControlRegister) {
      const bool clockWasHigh = levels_.ControlKnown() && levels_.High(parport::kClockPin);
      const bool dataWasInput = levels_.DataLinesInput();
      levels_.ApplyControl(value);
      if (levels_.DataLinesInput() != dataWasInput) FollowLines();
      if (!clockWasHigh && levels_.High(parport::kClockPin)) ClockIn();
    } else if (port == parport::kDataRegister) {
      DropPendingBits();
      levels_.ApplyData(value);
      FollowLines();
    }
  }

  // The operation has ended: an unfinished byte is dropped.
  void EndOfOperation() { DropPendingBits(); }

  [[nodiscard]] const std::vector<ByteRun>& Runs() const { return runs_; }
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return bytes_; }
  // Bits that formed no whole byte, and bytes with neither selection, since
  // the last Clear.
  [[nodiscard]] std::uint64_t DroppedBits() const { return droppedBits_; }
  [[nodiscard]] std::uint64_t UnselectedBytes() const { return unselectedBytes_; }

  // Forgets what was collected; the lines keep their levels.
  void Clear();

  // The levels the lines have now: where the next run starts.
  [[nodiscard]] ByteRun Lines() const { return {reset_, data_, off_, 0}; }

 private:
  void FollowLines();
  void ClockIn() {
    if (!reset_) return;  // the controller ignores the clock while in reset
    shift_ = static_cast<std::uint8_t>((shift_ << 1U) |
                                       (levels_.High(parport::kSerialDataPin) ? 1U : 0U));
    if (++pendingBits_ == 8) CompleteByte();
  }
  void CompleteByte();
  void DropPendingBits() {
    droppedBits_ += pendingBits_;
    pendingBits_ = 0;
    shift_ = 0;
  }

  parport::ConnectorLevels levels_;
  // The lines start with the controller running and nothing selected:
  // opening the port resets nothing.
  bool reset_ = true;
  bool data_ = false;
  bool off_ = false;
  unsigned pendingBits_ = 0;
  std::uint8_t shift_ = 0;
  std::vector<ByteRun> runs_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t droppedBits_ = 0;
  std::uint64_t unselectedBytes_ = 0;
};

// What the SPI back ends (spidev, mpsse) do alike: they decode the writes of
// each operation into runs of bytes and send them whole at its end; what the
// wire had that SPI cannot carry is reported, once.
class SpiBackend : public RealPortBackend {
 protected:
  explicit SpiBackend(std::string who) : RealPortBackend(std::move(who), {}) {}

  // Sends the runs of one operation, which has some.
  virtual void SendRuns(const ByteRuns& runs) = 0;

  // Whole operations at once: Close sends what is held.
  void SendHeld() final;

 private:
  void Send(std::uint16_t port, std::uint8_t value) final { runs_.Write(port, value); }

  ByteRuns runs_;
  bool malformedReported_ = false;
};

// "3.75 MHz", "458 Hz": a clock as messages and lists give it.
std::string ClockText(double hz);

}  // namespace portio

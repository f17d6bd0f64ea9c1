#pragma once

// The PC parallel port as the display is wired to it: where the two registers
// are, which register bit drives which pin of the 25-pin connector (and which
// of them the port inverts on the way), and the levels at the pins that follow
// from what was last written. Every layer takes these facts from here; none
// keeps a copy.
//
// Who uses what:
// - The link writes kDataRegister and kControlRegister. Its bit-cell values are
//   the control-register bits that put the levels it wants on the serial data
//   pin and the clock pin: kSerialDataPin.BitFor(high) | kClockPin.BitFor(...).
// - A back end that reaches a real port passes writes to the two registers on
//   and drops writes to any other port.
// - A back end that carries pin levels instead of register contents (a VCD
//   file, a USB bit-bang adapter, GPIO lines) keeps one ConnectorLevels,
//   applies every port write to it and reads the level of each pin it carries:
//
//     parport::ConnectorLevels levels;
//     ...
//     if (!levels.Apply(port, value)) return;  // not one of the two registers
//     for (const parport::Pin& pin : parport::kPins) {
//       const parport::Level level = levels.Of(pin);  // high, low, unknown, undriven
//       ...
//     }
//
//   A pin named by its number, as a user's pin map names it: FindPin(14),
//   nullptr for a pin the port does not drive (status inputs, grounds).
// - The emulated display reads the same levels and decodes them as the
//   controller would.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace parport {

// The first PC parallel port's registers, by I/O port address. The status
// register between them (0x379) is only read by a port's users, never written.
inline constexpr std::uint16_t kDataRegister = 0x378;
inline constexpr std::uint16_t kControlRegister = 0x37A;

// Control-register bits that drive no pin: bit 4 enables the port's interrupt;
// bit 5, on ports that can read their data lines, turns D0..D7 into inputs, so
// that the port no longer drives them.
inline constexpr std::uint8_t kInterruptEnableBit = 0x10;
inline constexpr std::uint8_t kDataInputBit = 0x20;

enum class Register : std::uint8_t { kData, kControl };

// One pin of the 25-pin connector that a register bit drives.
struct Pin {
  int number;              // on the connector, 1..25
  std::string_view name;   // as recordings of the wire name it: "STROBE_SDATA", "D0"
  std::string_view label;  // a few letters for a narrow table: "SDA", "D0", "CLK"
  Register source;         // the register that drives it
  std::uint8_t bit;        // its bit in that register, as a mask
  bool inverted;           // the port inverts it: a 1 bit makes the pin low

  // The pin's level for a value of its register: true is high.
  [[nodiscard]] constexpr bool HighFor(std::uint8_t value) const {
    return ((value & bit) != 0) != inverted;
  }
  // The bit of its register that gives the pin this level: bit, or 0.
  [[nodiscard]] constexpr std::uint8_t BitFor(bool high) const {
    return high != inverted ? bit : std::uint8_t{0};
  }
};

// Every pin the port drives, in pin order. D0..D7 drive pins 2..9 as written.
// Of the control register, bit 0 drives pin 1 (nStrobe), bit 1 pin 14
// (nAutoFd) and bit 3 pin 17 (nSelectIn), each inverted; bit 2 drives pin 16
// (nInit) as written. The display uses pin 1 as its serial data, pin 14 as its
// clock, D0 and D2 as the command and data selection and D1 as its reset.
inline constexpr std::array<Pin, 12> kPins{{
    {1, "STROBE_SDATA", "SDA", Register::kControl, 0x01, true},
    {2, "D0", "D0", Register::kData, 0x01, false},
    {3, "D1", "D1", Register::kData, 0x02, false},
    {4, "D2", "D2", Register::kData, 0x04, false},
    {5, "D3", "D3", Register::kData, 0x08, false},
    {6, "D4", "D4", Register::kData, 0x10, false},
    {7, "D5", "D5", Register::kData, 0x20, false},
    {8, "D6", "D6", Register::kData, 0x40, false},
    {9, "D7", "D7", Register::kData, 0x80, false},
    {14, "AUTOFD_CLK", "CLK", Register::kControl, 0x02, true},
    {16, "INIT", "Init", Register::kControl, 0x04, false},
    {17, "SELECTIN", "SelIn", Register::kControl, 0x08, true},
}};

// The pin with this number, or nullptr when the port drives no such pin.
[[nodiscard]] constexpr const Pin* FindPin(int number) {
  for (const Pin& pin : kPins) {
    if (pin.number == number) return &pin;
  }
  return nullptr;
}

// The data pin of bit n of the data register, D0..D7.
[[nodiscard]] constexpr const Pin& DataPin(int n) { return *FindPin(2 + n); }

// A pin's place in kPins, which arrays with a value for every pin share.
[[nodiscard]] constexpr std::size_t IndexOf(const Pin& pin) {
  return static_cast<std::size_t>(&pin - kPins.data());
}

inline constexpr const Pin& kSerialDataPin = *FindPin(1);  // nStrobe
inline constexpr const Pin& kClockPin = *FindPin(14);      // nAutoFd
inline constexpr const Pin& kInitPin = *FindPin(16);       // nInit
inline constexpr const Pin& kSelectInPin = *FindPin(17);   // nSelectIn

enum class Level : std::uint8_t {
  kLow,
  kHigh,
  kUnknown,   // its register has not been written since start
  kUndriven,  // a data pin while the port has turned D0..D7 into inputs
};

// A level as recordings of the wire (Value Change Dumps) write it: '0', '1',
// 'x' for unknown, 'z' for undriven.
[[nodiscard]] constexpr char RecordedLevel(Level level) {
  switch (level) {
    case Level::kLow:
      return '0';
    case Level::kHigh:
      return '1';
    case Level::kUnknown:
      return 'x';
    case Level::kUndriven:
      return 'z';
  }
  return 'x';
}

// Every pin's level as a recording writes it, indexed like kPins.
using LineLevels = std::array<char, kPins.size()>;

// The levels at the connector that follow from the register contents the port
// was last given. A register that has not been written yet leaves its pins at
// levels nobody knows.
class ConnectorLevels {
 public:
  void ApplyData(std::uint8_t value) {
    data_ = value;
    dataKnown_ = true;
  }
  void ApplyControl(std::uint8_t value) {
    control_ = value;
    controlKnown_ = true;
  }
  // A write to kDataRegister or kControlRegister; for any other port nothing
  // changes and the answer is false.
  bool Apply(std::uint16_t port, std::uint8_t value) {
    if (port == kDataRegister) {
      ApplyData(value);
    } else if (port == kControlRegister) {
      ApplyControl(value);
    } else {
      return false;
    }
    return true;
  }

  // The levels a recording shows, as register contents: '1' is high, anything
  // else low. One undriven data pin means the port has turned D0..D7 into
  // inputs; one unknown data pin, that the data register is unknown; an
  // unknown clock, that the control register is.
  static ConnectorLevels FromRecorded(const LineLevels& lines) {
    ConnectorLevels levels;
    levels.dataKnown_ = true;
    levels.controlKnown_ = lines[IndexOf(kClockPin)] == '0' || lines[IndexOf(kClockPin)] == '1';
    for (std::size_t i = 0; i < kPins.size(); ++i) {
      const Pin& pin = kPins[i];
      const std::uint8_t bit = pin.BitFor(lines[i] == '1');
      if (pin.source == Register::kControl) {
        levels.control_ = static_cast<std::uint8_t>(levels.control_ | bit);
        continue;
      }
      levels.data_ = static_cast<std::uint8_t>(levels.data_ | bit);
      if (lines[i] == 'x') levels.dataKnown_ = false;
      if (lines[i] == 'z') {
        levels.control_ = static_cast<std::uint8_t>(levels.control_ | kDataInputBit);
      }
    }
    return levels;
  }

  [[nodiscard]] bool DataKnown() const { return dataKnown_; }
  [[nodiscard]] bool ControlKnown() const { return controlKnown_; }
  [[nodiscard]] bool InterruptEnabled() const { return (control_ & kInterruptEnableBit) != 0; }
  [[nodiscard]] bool DataLinesInput() const { return (control_ & kDataInputBit) != 0; }
  // True while D0..D7 carry a known value that the port drives.
  [[nodiscard]] bool DataDriven() const { return dataKnown_ && !DataLinesInput(); }

  // The level the last value of pin's register gives it, whether or not that
  // value is known and the pin driven; cheap enough for every write.
  [[nodiscard]] bool High(const Pin& pin) const {
    return pin.HighFor(pin.source == Register::kData ? data_ : control_);
  }

  // The data register's last value, known or not.
  [[nodiscard]] std::uint8_t Data() const { return data_; }

  // The level at pin as an observer of the connector sees it.
  [[nodiscard]] Level Of(const Pin& pin) const {
    if (pin.source == Register::kData) {
      if (DataLinesInput()) return Level::kUndriven;
      if (!dataKnown_) return Level::kUnknown;
    } else if (!controlKnown_) {
      return Level::kUnknown;
    }
    return High(pin) ? Level::kHigh : Level::kLow;
  }

  // Every pin's level as a recording writes it.
  [[nodiscard]] LineLevels Recorded() const {
    LineLevels lines{};
    for (std::size_t i = 0; i < kPins.size(); ++i) lines[i] = RecordedLevel(Of(kPins[i]));
    return lines;
  }

 private:
  std::uint8_t data_ = 0;
  std::uint8_t control_ = 0;
  bool dataKnown_ = false;
  bool controlKnown_ = false;
};

}  // namespace parport

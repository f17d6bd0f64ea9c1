#pragma once

// Turns what a back end that carries pin levels put on its lines (an FTDI
// chip's bit-bang bytes, a GPIO chip's set values) back into register writes,
// and decodes writes as the emulated display does, so that tests can compare
// what reached the lines with what was sent.

#include <cstdint>
#include <vector>

#include "emulator/line_decoder.h"
#include "parport/parport.h"
#include "portio/port_setting.h"
#include "tests/support/recording_backend.h"

namespace test_support {

// The levels each word puts on the mapped pins, bit N being line N, as
// register writes: a data write when a data pin changes, a control write when
// a control pin does (both for the first word, which sets every line).
inline std::vector<PortWrite> WritesFromLines(const std::vector<std::uint64_t>& words,
                                              const std::vector<portio::PinLine>& map) {
  std::vector<PortWrite> writes;
  std::uint8_t data = 0;
  std::uint8_t control = 0;
  bool first = true;
  for (const std::uint64_t word : words) {
    std::uint8_t newData = 0;
    std::uint8_t newControl = 0;
    for (const portio::PinLine& mapped : map) {
      const parport::Pin& pin = *parport::FindPin(mapped.pin);
      const bool high = ((word >> mapped.line) & 1U) != 0;
      (pin.source == parport::Register::kData ? newData : newControl) |= pin.BitFor(high);
    }
    if (first || newData != data) writes.push_back({parport::kDataRegister, newData});
    if (first || newControl != control) writes.push_back({parport::kControlRegister, newControl});
    data = newData;
    control = newControl;
    first = false;
  }
  return writes;
}

// A byte the display took, or a change of its reset line.
struct DecodedEvent {
  emulator::ByteKind kind;
  std::uint8_t value;
  emulator::ResetChange reset;
  friend bool operator==(const DecodedEvent&, const DecodedEvent&) = default;
};

inline std::vector<DecodedEvent> Decoded(const std::vector<PortWrite>& writes) {
  emulator::LineDecoder decoder;
  std::vector<DecodedEvent> events;
  for (const PortWrite& w : writes) {
    const emulator::DecodedWrite d = decoder.Write(w.port, w.value);
    if (d.byte != emulator::ByteKind::kNone || d.reset != emulator::ResetChange::kNone) {
      events.push_back({d.byte, d.value, d.reset});
    }
  }
  return events;
}

}  // namespace test_support

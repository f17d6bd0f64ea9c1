#pragma once

// Reads a recorded stream of port writes back into what the link meant to
// send, with no knowledge of the link's own code: the selection byte, the
// bit-cell values and their order are taken from the wire description.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "parport/parport.h"
#include "portio/installed_backend.h"
#include "tests/support/recording_backend.h"

namespace test_support {

enum class Kind { kCommand, kData, kReset, kLinesOff };

struct LinkEvent {
  Kind kind;
  std::uint8_t value = 0;
  friend bool operator==(const LinkEvent&, const LinkEvent&) = default;
};

inline LinkEvent Command(std::uint8_t v) { return {Kind::kCommand, v}; }
inline LinkEvent Data(std::uint8_t v) { return {Kind::kData, v}; }
inline LinkEvent Reset() { return {Kind::kReset, 0}; }
inline LinkEvent Off() { return {Kind::kLinesOff, 0}; }

inline void PrintTo(const LinkEvent& e, std::ostream* os) {
  static const char* const kNames[] = {"command", "data", "reset", "lines-off"};
  *os << kNames[static_cast<int>(e.kind)] << " 0x" << std::hex << int{e.value} << std::dec;
}

// Decodes writes into events. Anything that is not exactly a byte, a reset
// pulse or lines-off ends the decoding with a description in *error.
inline std::vector<LinkEvent> Decode(std::span<const test_support::PortWrite> writes,
                                     std::string* error) {
  std::vector<LinkEvent> events;
  std::size_t i = 0;
  auto fail = [&](const std::string& why) {
    *error = "at write " + std::to_string(i) + ": " + why;
    return events;
  };
  while (i < writes.size()) {
    const test_support::PortWrite w = writes[i];
    if (w.port != parport::kDataRegister) return fail("expected a data-register write");
    if (w.value == 0x00) {
      events.push_back(Off());
      i += 1;
      continue;
    }
    if (w.value == 0xFC) {
      if (i + 1 >= writes.size() ||
          !(writes[i + 1] == test_support::PortWrite{parport::kDataRegister, 0xFE})) {
        return fail("reset pulse does not end on 0xFE");
      }
      events.push_back(Reset());
      i += 2;
      continue;
    }
    if (w.value != 0xFE && w.value != 0xFB) return fail("unknown data-register value");
    if (i + 17 > writes.size()) return fail("byte cut short");
    std::uint8_t value = 0;
    for (std::size_t cell = 0; cell < 8; ++cell) {
      const test_support::PortWrite first = writes[i + 1 + 2 * cell];
      const test_support::PortWrite second = writes[i + 2 + 2 * cell];
      if (first.port != parport::kControlRegister || second.port != parport::kControlRegister) {
        return fail("bit cell off the control port");
      }
      value = static_cast<std::uint8_t>(value << 1);
      if (first.value == 0x02 && second.value == 0x00) {
        value |= 1;
      } else if (!(first.value == 0x03 && second.value == 0x01)) {
        return fail("malformed bit cell");
      }
    }
    events.push_back(w.value == 0xFE ? Command(value) : Data(value));
    i += 17;
  }
  return events;
}

// Decodes writes, failing the running test where they are not clean events.
inline std::vector<LinkEvent> DecodeChecked(std::span<const test_support::PortWrite> writes) {
  std::string error;
  auto events = Decode(writes, &error);
  EXPECT_EQ(error, "");
  return events;
}

// Runs operation with recorder installed and its earlier writes cleared, and
// decodes what the operation wrote.
inline std::vector<LinkEvent> Record(test_support::RecordingBackend& recorder,
                                     const std::function<void()>& operation) {
  recorder.writes.clear();
  const portio::ScopedPortBackend installed(recorder);
  operation();
  return DecodeChecked(recorder.writes);
}

// What init sends: the reset pulse, then HV-gen 8, Vop 179, Bias 16, Temp 4
// and display normal.
inline std::vector<LinkEvent> InitEvents() {
  std::vector<LinkEvent> events{Reset()};
  for (std::uint8_t c : {0x21, 0x08, 0xB3, 0x10, 0x04, 0x20, 0x0C}) events.push_back(Command(c));
  return events;
}

// What "Draw" sends for a picture whose dot at (column, row) dark tells:
// home, then the 8 bands of rows 0 to 63, each column a byte with its top row
// in the high bit, then one more 0x00.
inline std::vector<LinkEvent> DrawEvents(const std::function<bool(int column, int row)>& dark) {
  std::vector<LinkEvent> events{Command(0x40), Command(0x80)};
  for (int band = 0; band < 8; ++band) {
    for (int column = 0; column < 102; ++column) {
      unsigned byte = 0;
      for (int bit = 0; bit < 8; ++bit) byte |= dark(column, band * 8 + bit) ? 0x80U >> bit : 0U;
      events.push_back(Data(static_cast<std::uint8_t>(byte)));
    }
  }
  events.push_back(Data(0x00));
  return events;
}

}  // namespace test_support

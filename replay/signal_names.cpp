/*
 * Maps a capture's signal names to the lines of the connector, in arrays indexed like
 * parport::kPins. ParsePinMap splits a comma-joined NAME=LINE text and turns each LINE into a
 * kPins index through LineNamed. It refuses a line given twice, a name given twice (case ignored,
 * through SameName), and a map without the clock and the serial data. Each refusal throws
 * PinMapError, whose message starts with the whole text, abbreviated, and ends with the accepted
 * form. OurSignalNames takes the kPins names themselves, and DescribeLine words a line index for
 * such messages.
 */
#include "replay/signal_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "parport/abbreviated.h"

namespace replay {
namespace {

using parport::kPins;

// The line that "pin14" or "D1" names.
std::optional<int> LineNamed(std::string_view target) {
  // Needs at least one character after "pin", and the prefix is matched without case, so "PIN14"
  // gives the digits "14", while "pin" alone falls through to the D test and fails it.
  const bool pin = target.size() > 3 && SameName(target.substr(0, 3), "pin");
  // SameName makes "d3" match as well as "D3".
  const bool data = !pin && target.size() > 1 && SameName(target.substr(0, 1), "D");
  if (!pin && !data) return std::nullopt;
  const std::string_view digits = target.substr(pin ? 3 : 1);
  int number = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars must use up every digit, so "pin14x" and "D" followed by nothing are refused.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (pin) {
    const parport::Pin* named = parport::FindPin(number);
    if (named == nullptr) return std::nullopt;
    return static_cast<int>(parport::IndexOf(*named));
  }
  // Only D0 to D7; "D8" and "D-1" (which from_chars reads as -1) give no line.
  if (number < 0 || number > 7) return std::nullopt;
  return static_cast<int>(parport::IndexOf(parport::DataPin(number)));
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  // The four-iterator std::equal is false for different lengths, so "clk" matches "CLK" but "CL"
  // does not.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The cast keeps tolower from getting a negative value for a byte of 0x80 or more where char
    // is signed, which would be undefined.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

SignalNames OurSignalNames() {
  SignalNames names;
  // SignalNames has kPins.size() entries, so every index here is a valid kPins index.
  for (std::size_t line = 0; line < names.size(); ++line) names[line] = kPins[line].name;
  return names;
}

std::string DescribeLine(int line) {
  // line must be an index of kPins; it is used without a range check.
  const parport::Pin& l = kPins[static_cast<std::size_t>(line)];
  std::string pin = "pin ";
  pin += std::to_string(l.number);
  // Pins are told apart by address, as objects of kPins. The serial data, the clock and D1 are
  // tested first; D0 and D2 then get "a selection line", other data lines only their name, and any
  // other pin only its number.
  if (&l == &parport::kSerialDataPin) return pin + " (the serial data)";
  if (&l == &parport::kClockPin) return pin + " (the clock)";
  if (&l == &parport::DataPin(1)) return pin + " (D1, the reset line)";
  const std::string data(l.name);  // D0 ... D7
  if (&l == &parport::DataPin(0) || &l == &parport::DataPin(2)) {
    return pin + " (" + data + ", a selection line)";
  }
  if (l.source == parport::Register::kData) return pin + " (" + data + ")";
  return pin;
}

SignalNames ParsePinMap(std::string_view text) {
  // Every message starts with this, so the user sees which text was refused.
  const std::string whole = "pin map " + parport::Abbreviated(text);
  auto fail = [&whole](const std::string& what) {
    return PinMapError(whole + ": " + what +
                       ". Give it as NAME=LINE entries joined by commas, e.g. "
                       "SDA=pin1,CLK=pin14,DC=D0,RES=D1,SEL=D2; a LINE is pin1 to pin9, pin14, "
                       "pin16, pin17 or D0 to D7.");
  };
  SignalNames map;
  std::size_t start = 0;
  for (;;) {
    // find gives npos after the last comma, and min turns that into the end. For "A=pin1,B=pin14"
    // the entries are "A=pin1" (comma at 6) and then "B=pin14" (comma taken as size 14).
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view entry = text.substr(start, comma - start);
    // Only the first '=' splits, so "A=B=pin1" gets the target "B=pin1", which LineNamed refuses.
    const std::size_t equals = entry.find('=');
    // An empty text, a trailing comma ("A=pin1,") and ",," each give an empty entry and fail here.
    if (entry.empty()) throw fail("an empty entry");
    if (equals == std::string_view::npos) {
      throw fail("'" + parport::Abbreviated(entry) + "' has no '='");
    }
    const std::string_view name = entry.substr(0, equals);
    const std::string_view target = entry.substr(equals + 1);
    if (name.empty()) throw fail("'" + parport::Abbreviated(entry) + "' names no signal");
    const std::optional<int> line = LineNamed(target);
    if (!line) throw fail("'" + parport::Abbreviated(target) + "' is not a line of the connector");
    std::string& slot = map[static_cast<std::size_t>(*line)];
    // A non-empty slot means an earlier entry already took this line.
    if (!slot.empty()) {
      throw fail(DescribeLine(*line) + " is given twice, to " + parport::Abbreviated(slot) +
                 " and to " + parport::Abbreviated(name));
    }
    // Searched before slot is written, so the current empty slot cannot match; empty slots never
    // match because name is not empty.
    const auto taken = std::find_if(
        map.begin(), map.end(), [name](const std::string& other) { return SameName(other, name); });
    if (taken != map.end()) throw fail(parport::Abbreviated(name) + " is given for two lines");
    slot = name;
    if (comma == text.size()) break;
    start = comma + 1;
  }
  // Checked only after every entry was accepted, so a malformed entry is reported before a missing
  // clock or serial data.
  for (const std::size_t required : {kClockIndex, kSerialDataIndex}) {
    if (map[required].empty()) {
      throw fail("no signal is given for " + DescribeLine(static_cast<int>(required)));
    }
  }
  return map;
}

}  // namespace replay

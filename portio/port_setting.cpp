#include "portio/port_setting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <span>

#include "parport/parport.h"
#include "parport/quoted.h"
#include "portio/backend_types.h"
#include "portio/port_error.h"

namespace portio {
namespace {

using parport::Quoted;

// What a refusal ends with: every form an entry takes, from the table.
std::string Forms() {
  const std::span<const BackendType> types = BackendTypes();
  std::string text = "Use ";
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) text += i + 1 == types.size() ? " or " : ", ";
    text += types[i].Form();
  }
  return text +
         ", or several of them joined by ','; options follow as ;NAME=VALUE "
         "(see --help).";
}

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Where a setting is refused: its name and whole value, as the user wrote them.
struct Setting {
  std::string_view name;
  std::string_view value;
};

[[noreturn]] void Refuse(const Setting& setting, std::string_view cause) {
  throw PortError(std::string(setting.name) + "=" + Abbreviated(setting.value) + ": " +
                  std::string(cause) + " " + Forms());
}

// A setting's words stand in double quotes in its messages.
constexpr char kQuote = '"';

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  return !text.empty() && error == std::errc{} && stop == end;
}

struct PaceUnit {
  std::string_view suffix;
  std::int64_t nanoseconds;
};
constexpr std::array<PaceUnit, 3> kPaceUnits{{{"ms", 1'000'000}, {"us", 1'000}, {"ns", 1}}};

std::optional<std::chrono::nanoseconds> ParsePace(std::string_view text,
                                                  std::chrono::nanoseconds longest) {
  if (text == "0") return std::chrono::nanoseconds(0);
  for (const PaceUnit& unit : kPaceUnits) {
    if (!text.ends_with(unit.suffix)) continue;
    std::int64_t count = 0;
    if (!ParseNumber(text.substr(0, text.size() - unit.suffix.size()), count) || count < 0 ||
        count > longest.count() / unit.nanoseconds) {
      return std::nullopt;
    }
    return std::chrono::nanoseconds(count * unit.nanoseconds);
  }
  return std::nullopt;
}

// One option an entry may carry: how it is read into the entry and written back.
struct Option {
  std::string_view name;  // "pace"; "pin" takes the pin number after it
  OptionSet set;
  // Reads value into wanted; returns the cause when it cannot.
  std::function<std::string(std::string_view key, std::string_view value, BackendSpec& wanted)>
      parse;
  // The option as written for wanted, "" when wanted does not carry it.
  std::function<std::string(const BackendSpec& wanted)> describe;
};

// The FTDI pins that dc= and reset= may name: the engine's own, AD0..AD3, carry
// the SPI clock, data and chip select.
constexpr unsigned kFirstFreeAdapterPin = 4;

std::string AdapterPinName(unsigned pin) {
  return (pin < 8 ? "AD" : "AC") + std::to_string(pin % 8);
}

std::optional<unsigned> ParseAdapterPin(std::string_view name) {
  if (name.size() != 3 || name[0] != 'A' || (name[1] != 'D' && name[1] != 'C') || name[2] < '0' ||
      name[2] > '7') {
    return std::nullopt;
  }
  const unsigned pin = static_cast<unsigned>(name[2] - '0') + (name[1] == 'C' ? 8U : 0U);
  if (pin < kFirstFreeAdapterPin) return std::nullopt;
  return pin;
}

// dc= or reset=, which name one of the controller's two lines besides the SPI
// bus: a line offset of a GPIO chip (set kGpioLines), or an FTDI pin (set
// kAdapterPins). The two need a line each.
Option ControlLine(std::string_view name, std::optional<unsigned> BackendSpec::*line,
                   std::optional<unsigned> BackendSpec::*other, OptionSet set) {
  const bool pins = set == kAdapterPins;
  return {name, set,
          [name, line, other, pins](std::string_view, std::string_view value,
                                    BackendSpec& wanted) -> std::string {
            std::optional<unsigned> parsed;
            unsigned offset = 0;
            if (pins) {
              parsed = ParseAdapterPin(value);
            } else if (ParseNumber(value, offset)) {
              parsed = offset;
            }
            if (!parsed) {
              return std::string(name) +
                     (pins ? "= takes a pin AD4 to AD7 or AC0 to AC7 (AD0 to AD3 carry the SPI "
                             "clock, data and chip select), e.g. "
                           : "= takes a line offset of the GPIO chip, e.g. ") +
                     std::string(name) + (pins ? "=AD6." : "=24.");
            }
            if (wanted.*other == parsed) {
              return "dc= and reset= both name " +
                     (pins ? AdapterPinName(*parsed) : "line " + std::to_string(*parsed)) +
                     "; each needs one of its own.";
            }
            wanted.*line = parsed;
            return {};
          },
          [name, line, pins](const BackendSpec& wanted) {
            if (!(wanted.*line)) return std::string();
            return std::string(name) + "=" +
                   (pins ? AdapterPinName(*(wanted.*line)) : std::to_string(*(wanted.*line)));
          }};
}

const std::vector<Option>& Options() {
  static const std::vector<Option> options{
      {"serial", kAdapterSelection,
       [](std::string_view, std::string_view value, BackendSpec& wanted) -> std::string {
         if (value.empty()) return "serial= needs the adapter's serial number.";
         wanted.serial = std::string(value);
         return {};
       },
       [](const BackendSpec& wanted) {
         return wanted.serial.empty() ? std::string() : "serial=" + wanted.serial;
       }},
      {"usb", kAdapterSelection,
       [](std::string_view, std::string_view value, BackendSpec& wanted) -> std::string {
         const auto colon = value.find(':');
         UsbAddress address{};
         if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), address.bus) ||
             !ParseNumber(value.substr(colon + 1), address.device) || address.bus < 1 ||
             address.device < 1) {
           return "usb= takes the bus and device numbers as lsusb shows them, e.g. usb=1:7.";
         }
         wanted.usb = address;
         return {};
       },
       [](const BackendSpec& wanted) {
         return wanted.usb ? "usb=" + std::to_string(wanted.usb->bus) + ":" +
                                 std::to_string(wanted.usb->device)
                           : std::string();
       }},
      {"interface", kAdapterSelection,
       [](std::string_view, std::string_view value, BackendSpec& wanted) -> std::string {
         if (value.size() != 1 || value[0] < 'A' || value[0] > 'D') {
           return "interface= takes one of A, B, C and D.";
         }
         wanted.interface = value[0];
         return {};
       },
       [](const BackendSpec& wanted) {
         return wanted.interface == 0 ? std::string()
                                      : std::string("interface=") + wanted.interface;
       }},
      {"pin", kPinMap,
       [](std::string_view key, std::string_view value, BackendSpec& wanted) -> std::string {
         int pin = 0;
         if (!ParseNumber(key.substr(3), pin) || parport::FindPin(pin) == nullptr) {
           return Quoted(key, kQuote) +
                  " is no pin the port drives; map pin1, pin2..pin9, pin14, pin16 or pin17.";
         }
         unsigned line = 0;
         if (!ParseNumber(value, line)) {
           return std::string(key) + "= takes a line number, e.g. " + std::string(key) + "=0.";
         }
         for (const PinLine& mapped : wanted.pins) {
           if (mapped.pin == pin) return "pin " + std::to_string(pin) + " is mapped twice.";
           if (mapped.line == line) {
             return "line " + std::to_string(line) + " is named twice, for pin " +
                    std::to_string(mapped.pin) + " and pin " + std::to_string(pin) +
                    "; a line carries one pin.";
           }
         }
         const PinLine added{pin, line};
         wanted.pins.insert(
             std::upper_bound(wanted.pins.begin(), wanted.pins.end(), added,
                              [](const PinLine& a, const PinLine& b) { return a.pin < b.pin; }),
             added);
         return {};
       },
       [](const BackendSpec& wanted) {
         std::string text;
         for (const PinLine& mapped : wanted.pins) {
           if (!text.empty()) text += ";";
           text += "pin" + std::to_string(mapped.pin) + "=" + std::to_string(mapped.line);
         }
         return text;
       }},
      {"gpio", kGpioLines,
       [](std::string_view, std::string_view value, BackendSpec& wanted) -> std::string {
         if (value.empty()) return "gpio= needs the GPIO chip of the D/C and RES lines.";
         wanted.gpioChip = std::string(value);
         return {};
       },
       [](const BackendSpec& wanted) {
         return wanted.gpioChip.empty() ? std::string() : "gpio=" + wanted.gpioChip;
       }},
      ControlLine("dc", &BackendSpec::dc, &BackendSpec::reset, kGpioLines),
      ControlLine("reset", &BackendSpec::reset, &BackendSpec::dc, kGpioLines),
      ControlLine("dc", &BackendSpec::dc, &BackendSpec::reset, kAdapterPins),
      ControlLine("reset", &BackendSpec::reset, &BackendSpec::dc, kAdapterPins),
      {"hz", kSpiClock,
       [](std::string_view, std::string_view value, BackendSpec& wanted) -> std::string {
         // The limit is said as pace= says its own.
         std::uint32_t hz = 0;
         if (!ParseNumber(value, hz) || hz == 0 || hz > kFastestSpiClock) {
           return "hz= takes a clock up to " + std::to_string(kFastestSpiClock) + " for " +
                  wanted.kind +
                  ", the fastest the display's controller takes, in Hz, e.g. hz=1000000.";
         }
         wanted.hz = hz;
         return {};
       },
       [](const BackendSpec& wanted) {
         return wanted.hz ? "hz=" + std::to_string(*wanted.hz) : std::string();
       }},
      {"mode", kSpiMode,
       [](std::string_view, std::string_view value, BackendSpec& wanted) -> std::string {
         if (value != "0" && value != "3") {
           return "mode= takes 0 or 3, the SPI modes in which the display's controller reads "
                  "each bit at a rising clock edge.";
         }
         wanted.spiMode = static_cast<std::uint8_t>(value[0] - '0');
         return {};
       },
       [](const BackendSpec& wanted) {
         return wanted.spiMode ? "mode=" + std::to_string(*wanted.spiMode) : std::string();
       }},
      {"pace", kPace,
       [](std::string_view, std::string_view value, BackendSpec& wanted) -> std::string {
         const std::chrono::nanoseconds longest = FindBackendType(wanted.kind)->longestPace;
         wanted.pace = ParsePace(value, longest);
         if (!wanted.pace) {
           return "pace= takes a time up to " + DescribePace(longest) + " for " + wanted.kind +
                  ", in ns, us or ms, e.g. pace=1us, or 0 for no pause.";
         }
         return {};
       },
       [](const BackendSpec& wanted) {
         return wanted.pace ? "pace=" + DescribePace(*wanted.pace) : std::string();
       }},
  };
  return options;
}

// The option key names for a type that takes options: the one of that name
// which it takes where two types read one name differently (dc=), else any of
// that name; nullptr when there is none.
const Option* FindOption(std::string_view key, std::uint8_t options) {
  const Option* named = nullptr;
  for (const Option& option : Options()) {
    if (option.name == "pin" ? key.starts_with("pin") : key == option.name) {
      if ((options & option.set) != 0) return &option;
      named = &option;
    }
  }
  return named;
}

void ParseOption(const Setting& whole, const BackendType& type, std::string_view field,
                 BackendSpec& wanted) {
  const std::string kind(type.name);
  const auto equals = field.find('=');
  if (equals == std::string_view::npos) {
    if (field.empty()) Refuse(whole, "an empty option in \"" + kind + "\".");
    Refuse(whole, type.TakesPath() ? Quoted(field, kQuote) + " is not NAME=VALUE."
                                   : Quoted(kind, kQuote) + " takes no path.");
  }
  const std::string_view key = Trim(field.substr(0, equals));
  const Option* option = FindOption(key, type.options);
  if (option == nullptr || (type.options & option->set) == 0) {
    Refuse(whole,
           Quoted(kind, kQuote) + " takes no option " + Quoted(Abbreviated(key), kQuote) + ".");
  }
  const std::string cause = option->parse(key, Trim(field.substr(equals + 1)), wanted);
  if (!cause.empty()) Refuse(whole, cause);
}

// Refuses the options that follow an entry of a type that takes none.
[[noreturn]] void RefuseOptions(const Setting& whole, const BackendType& type,
                                std::string_view options) {
  const std::string kind = Quoted(type.name, kQuote);
  if (type.TakesPath()) {
    // Taken as part of the path, they would name another file.
    const std::string_view named = type.pathName == "DIR" ? "folder" : "file";
    Refuse(whole, kind +
                      " takes no options, and a path in a port setting cannot hold ';' (nor "
                      "','): give a " +
                      std::string(named) + " whose name holds one through a symbolic link to it.");
  }
  Refuse(whole, kind + (options.find('=') == std::string_view::npos ? " takes no path."
                                                                    : " takes no options."));
}

BackendSpec ParseItem(const Setting& whole, std::string_view item) {
  if (item.empty()) Refuse(whole, "an empty entry in the list.");
  // The type's name ends at the ':' before a path or options, or at a ';'.
  const auto end = item.find_first_of(":;");
  const std::string_view word = Trim(item.substr(0, end));
  const BackendType* found = FindBackendType(word);
  if (found == nullptr) Refuse(whole, "unknown port \"" + Abbreviated(item) + "\".");
  const BackendType& type = *found;
  BackendSpec wanted{std::string(type.name), {}};
  const bool colon = end != std::string_view::npos && item[end] == ':';
  std::string_view rest = end == std::string_view::npos ? "" : item.substr(end + 1);
  bool hasOptions = end != std::string_view::npos;
  if (type.TakesPath()) {
    if (!colon) Refuse(whole, Quoted(word, kQuote) + " needs a path after the ':'.");
    const auto semicolon = rest.find(';');
    wanted.path = std::string(Trim(rest.substr(0, semicolon)));
    hasOptions = semicolon != std::string_view::npos;
    rest = hasOptions ? rest.substr(semicolon + 1) : "";
  } else if (hasOptions && !colon && type.options != kNoOptions) {
    Refuse(whole, Quoted(word, kQuote) + " takes its options after a ':', as in " +
                      std::string(word) + ":" + std::string(Trim(rest)) + ".");
  }
  if (hasOptions && type.options == kNoOptions) RefuseOptions(whole, type, rest);
  while (hasOptions) {
    const auto next = rest.find(';');
    ParseOption(whole, type, Trim(rest.substr(0, next)), wanted);
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  if (type.TakesPath() && wanted.path.empty()) {
    Refuse(whole, Quoted(word, kQuote) + " needs a path after the ':'.");
  }
  if (wanted.usb && !wanted.serial.empty()) {
    Refuse(whole, "serial= and usb= both choose the adapter; give one of them.");
  }
  return wanted;
}

}  // namespace

std::vector<BackendSpec> ParsePortSetting(std::string_view value, std::string_view name) {
  const Setting whole{name, Trim(value)};
  if (whole.value.empty()) return {{"auto", {}}};
  std::vector<BackendSpec> specs;
  std::string_view rest = whole.value;
  while (true) {
    const auto comma = rest.find(',');
    specs.push_back(ParseItem(whole, Trim(rest.substr(0, comma))));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return specs;
}

std::string DescribeBackend(const BackendSpec& wanted) {
  const BackendType* found = FindBackendType(wanted.kind);
  if (found == nullptr) return {};
  const BackendType& type = *found;
  std::string text(type.name);
  if (type.TakesPath()) text += ":" + wanted.path;
  char separator = type.TakesPath() ? ';' : ':';
  for (const Option& option : Options()) {
    if ((type.options & option.set) == 0) continue;
    const std::string written = option.describe(wanted);
    if (written.empty()) continue;
    text += separator + written;
    separator = ';';
  }
  return text;
}

std::vector<PortForm> PortForms() {
  std::vector<PortForm> forms;
  forms.reserve(BackendTypes().size());
  for (const BackendType& type : BackendTypes()) {
    std::string meaning(type.meaning);
    if ((type.options & kPace) != 0) {
      meaning +=
          "; pace=TIME, the least time between two writes, up to " + DescribePace(type.longestPace);
    }
    forms.push_back({type.Form(), meaning});
  }
  return forms;
}

std::string DescribePace(std::chrono::nanoseconds pace) {
  if (pace.count() == 0) return "0";
  for (const PaceUnit& unit : kPaceUnits) {
    if (pace.count() % unit.nanoseconds == 0) {
      return std::to_string(pace.count() / unit.nanoseconds) + std::string(unit.suffix);
    }
  }
  return std::to_string(pace.count()) + "ns";
}

std::string SettingAs(std::string_view name, std::string_view value) {
  return std::string(name) + (name == kPortVariable ? "=" : " ") + std::string(value);
}

}  // namespace portio

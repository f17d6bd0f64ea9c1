#include "portio/port_setting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>

#include "parport/parport.h"
#include "portio/port_error.h"

namespace portio {
namespace {

// Which options an entry kind takes, as a set of bits.
enum OptionSet : std::uint8_t {
  kNoOptions = 0,
  kPace = 1U << 0U,
  kAdapterSelection = 1U << 1U,  // serial=, usb=, interface=
  kPinMap = 1U << 2U,            // pinN=
};

struct KindName {
  BackendKind kind;
  std::string_view name;
  std::string_view pathName;  // what follows the ':' in help texts; empty when it takes no path
  std::uint8_t options;
  std::string_view meaning;
  [[nodiscard]] constexpr bool TakesPath() const { return !pathName.empty(); }
};

constexpr std::array<KindName, 9> kKinds{{
    {BackendKind::kAuto, "auto", "", kNoOptions,
     "/dev/parport0 through ppdev when it exists, otherwise the emulated display"},
    {BackendKind::kPpdev, "ppdev", "PATH", kPace,
     "that parallel port device, e.g. ppdev:/dev/parport1"},
    {BackendKind::kDirect, "direct", "", kPace,
     "raw port I/O at 0x378 and 0x37A (x86 only, needs CAP_SYS_RAWIO)"},
    {BackendKind::kEmulator, "emulator", "", kNoOptions, "the emulated display"},
    {BackendKind::kTrace, "trace", "PATH", kNoOptions,
     "every write appended to the file PATH, a line each"},
    {BackendKind::kVcd, "vcd", "PATH", kNoOptions,
     "the connector's pin levels as a Value Change Dump in PATH"},
    {BackendKind::kCapture, "capture", "DIR", kNoOptions,
     "an emulated display without a window that writes a numbered PNG of the dots (0001.png, "
     "0002.png, ...) into the folder DIR after every operation that changed them"},
    {BackendKind::kFtdi, "ftdi", "", kPace | kAdapterSelection | kPinMap,
     "a USB bit-bang adapter (FT232R, FT2232, FT4232, FT232H, FT-X); options "
     "serial=, usb=BUS:DEVICE, interface=A..D, pinN=LINE, pace="},
    {BackendKind::kGpio, "gpio", "PATH", kPace | kPinMap,
     "lines of a GPIO chip such as /dev/gpiochip0; a map of pins to line offsets is required: "
     "options pinN=LINE (e.g. pin1=17;pin14=27;pin2=22;pin3=23;pin4=24), pace="},
}};

constexpr std::string_view kForms =
    "Use auto, ppdev:PATH, direct, emulator, trace:PATH, vcd:PATH, capture:DIR, ftdi or gpio:PATH, "
    "or several of them joined by ','; options follow as ;NAME=VALUE "
    "(see --help).";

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
                  std::string(cause) + " " + std::string(kForms));
}

// text in double quotes, as messages show what the user wrote.
std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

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
constexpr std::chrono::nanoseconds kLongestPace = std::chrono::seconds(1);

std::optional<std::chrono::nanoseconds> ParsePace(std::string_view text) {
  if (text == "0") return std::chrono::nanoseconds(0);
  for (const PaceUnit& unit : kPaceUnits) {
    if (!text.ends_with(unit.suffix)) continue;
    std::int64_t count = 0;
    if (!ParseNumber(text.substr(0, text.size() - unit.suffix.size()), count) || count < 0 ||
        count > kLongestPace.count() / unit.nanoseconds) {
      return std::nullopt;
    }
    return std::chrono::nanoseconds(count * unit.nanoseconds);
  }
  return std::nullopt;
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

// One option an entry may carry: how it is read into the entry and written back.
struct Option {
  std::string_view name;  // "pace"; "pin" takes the pin number after it
  OptionSet set;
  // Reads value into entry; returns the cause when it cannot.
  std::function<std::string(std::string_view key, std::string_view value, BackendSpec& entry)>
      parse;
  // The option as written for entry, "" when entry does not carry it.
  std::function<std::string(const BackendSpec& entry)> describe;
};

const std::vector<Option>& Options() {
  static const std::vector<Option> options{
      {"serial", kAdapterSelection,
       [](std::string_view, std::string_view value, BackendSpec& entry) -> std::string {
         if (value.empty()) return "serial= needs the adapter's serial number.";
         entry.serial = std::string(value);
         return {};
       },
       [](const BackendSpec& entry) {
         return entry.serial.empty() ? std::string() : "serial=" + entry.serial;
       }},
      {"usb", kAdapterSelection,
       [](std::string_view, std::string_view value, BackendSpec& entry) -> std::string {
         const auto colon = value.find(':');
         UsbAddress address{};
         if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), address.bus) ||
             !ParseNumber(value.substr(colon + 1), address.device) || address.bus < 1 ||
             address.device < 1) {
           return "usb= takes the bus and device numbers as lsusb shows them, e.g. usb=1:7.";
         }
         entry.usb = address;
         return {};
       },
       [](const BackendSpec& entry) {
         return entry.usb ? "usb=" + std::to_string(entry.usb->bus) + ":" +
                                std::to_string(entry.usb->device)
                          : std::string();
       }},
      {"interface", kAdapterSelection,
       [](std::string_view, std::string_view value, BackendSpec& entry) -> std::string {
         if (value.size() != 1 || value[0] < 'A' || value[0] > 'D') {
           return "interface= takes one of A, B, C and D.";
         }
         entry.interface = value[0];
         return {};
       },
       [](const BackendSpec& entry) {
         return entry.interface == 0 ? std::string() : std::string("interface=") + entry.interface;
       }},
      {"pin", kPinMap,
       [](std::string_view key, std::string_view value, BackendSpec& entry) -> std::string {
         int pin = 0;
         if (!ParseNumber(key.substr(3), pin) || parport::FindPin(pin) == nullptr) {
           return Quoted(key) +
                  " is no pin the port drives; map pin1, pin2..pin9, pin14, pin16 or pin17.";
         }
         unsigned line = 0;
         if (!ParseNumber(value, line)) {
           return std::string(key) + "= takes a line number, e.g. " + std::string(key) + "=0.";
         }
         for (const PinLine& mapped : entry.pins) {
           if (mapped.pin == pin) return "pin " + std::to_string(pin) + " is mapped twice.";
           if (mapped.line == line) {
             return "line " + std::to_string(line) + " is named twice, for pin " +
                    std::to_string(mapped.pin) + " and pin " + std::to_string(pin) +
                    "; a line carries one pin.";
           }
         }
         const PinLine added{pin, line};
         entry.pins.insert(
             std::upper_bound(entry.pins.begin(), entry.pins.end(), added,
                              [](const PinLine& a, const PinLine& b) { return a.pin < b.pin; }),
             added);
         return {};
       },
       [](const BackendSpec& entry) {
         std::string text;
         for (const PinLine& mapped : entry.pins) {
           if (!text.empty()) text += ";";
           text += "pin" + std::to_string(mapped.pin) + "=" + std::to_string(mapped.line);
         }
         return text;
       }},
      {"pace", kPace,
       [](std::string_view, std::string_view value, BackendSpec& entry) -> std::string {
         entry.pace = ParsePace(value);
         if (!entry.pace) {
           return "pace= takes a time up to 1 s in ns, us or ms, e.g. pace=1us, or 0 for no "
                  "pause.";
         }
         return {};
       },
       [](const BackendSpec& entry) {
         return entry.pace ? "pace=" + DescribePace(*entry.pace) : std::string();
       }},
  };
  return options;
}

const Option* FindOption(std::string_view key) {
  for (const Option& option : Options()) {
    if (option.name == "pin" ? key.starts_with("pin") : key == option.name) return &option;
  }
  return nullptr;
}

void ParseOption(const Setting& whole, const KindName& k, std::string_view field,
                 BackendSpec& entry) {
  const std::string kind(k.name);
  const auto equals = field.find('=');
  if (equals == std::string_view::npos) {
    if (field.empty()) Refuse(whole, "an empty option in \"" + kind + "\".");
    Refuse(whole, k.TakesPath() ? Quoted(field) + " is not NAME=VALUE."
                                : Quoted(kind) + " takes no path.");
  }
  const std::string_view key = Trim(field.substr(0, equals));
  const Option* option = FindOption(key);
  if (option == nullptr || (k.options & option->set) == 0) {
    Refuse(whole, Quoted(kind) + " takes no option " + Quoted(Abbreviated(key)) + ".");
  }
  const std::string cause = option->parse(key, Trim(field.substr(equals + 1)), entry);
  if (!cause.empty()) Refuse(whole, cause);
}

BackendSpec ParseItem(const Setting& whole, std::string_view item) {
  if (item.empty()) Refuse(whole, "an empty entry in the list.");
  const auto colon = item.find(':');
  const std::string_view word = Trim(item.substr(0, colon));
  for (const KindName& k : kKinds) {
    if (word != k.name) continue;
    BackendSpec entry{k.kind, {}};
    std::string_view rest = colon == std::string_view::npos ? "" : item.substr(colon + 1);
    if (k.options == kNoOptions) {
      if (!k.TakesPath() && colon != std::string_view::npos) {
        Refuse(whole, Quoted(word) + " takes no path.");
      }
      entry.path = std::string(Trim(rest));
    } else {
      bool hasOptions = colon != std::string_view::npos;
      if (k.TakesPath()) {
        const auto semicolon = rest.find(';');
        entry.path = std::string(Trim(rest.substr(0, semicolon)));
        hasOptions = semicolon != std::string_view::npos;
        rest = hasOptions ? rest.substr(semicolon + 1) : "";
      }
      while (hasOptions) {
        const auto next = rest.find(';');
        ParseOption(whole, k, Trim(rest.substr(0, next)), entry);
        if (next == std::string_view::npos) break;
        rest.remove_prefix(next + 1);
      }
    }
    if (k.TakesPath() && entry.path.empty()) {
      Refuse(whole, Quoted(word) + " needs a path after the ':'.");
    }
    if (entry.usb && !entry.serial.empty()) {
      Refuse(whole, "serial= and usb= both choose the adapter; give one of them.");
    }
    return entry;
  }
  Refuse(whole, "unknown port \"" + Abbreviated(item) + "\".");
}

}  // namespace

std::vector<BackendSpec> ParsePortSetting(std::string_view value, std::string_view name) {
  const Setting whole{name, Trim(value)};
  if (whole.value.empty()) return {{BackendKind::kAuto, {}}};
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

std::string DescribeBackend(const BackendSpec& entry) {
  for (const KindName& k : kKinds) {
    if (k.kind != entry.kind) continue;
    std::string text(k.name);
    if (k.TakesPath()) text += ":" + entry.path;
    char separator = k.TakesPath() ? ';' : ':';
    for (const Option& option : Options()) {
      if ((k.options & option.set) == 0) continue;
      const std::string written = option.describe(entry);
      if (written.empty()) continue;
      text += separator + written;
      separator = ';';
    }
    return text;
  }
  return {};
}

std::vector<PortForm> PortForms() {
  std::vector<PortForm> forms;
  forms.reserve(kKinds.size());
  for (const KindName& k : kKinds) {
    forms.push_back(
        {std::string(k.name) + (k.pathName.empty() ? "" : ":") + std::string(k.pathName),
         k.meaning});
  }
  return forms;
}

}  // namespace portio

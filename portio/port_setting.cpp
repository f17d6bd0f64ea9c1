#include "portio/port_setting.h"

#include <array>

#include "portio/port_error.h"

namespace portio {
namespace {

struct KindName {
  BackendKind kind;
  std::string_view name;
  std::string_view pathName;  // what follows the ':' in help texts; empty when it takes no path
  std::string_view meaning;
};

constexpr std::array<KindName, 7> kKinds{{
    {BackendKind::kAuto, "auto", "",
     "/dev/parport0 through ppdev when it exists, otherwise the emulated display"},
    {BackendKind::kPpdev, "ppdev", "PATH", "that parallel port device, e.g. ppdev:/dev/parport1"},
    {BackendKind::kDirect, "direct", "",
     "raw port I/O at 0x378 and 0x37A (x86 only, needs CAP_SYS_RAWIO)"},
    {BackendKind::kEmulator, "emulator", "", "the emulated display"},
    {BackendKind::kTrace, "trace", "PATH", "every write appended to the file PATH, a line each"},
    {BackendKind::kVcd, "vcd", "PATH", "the connector's pin levels as a Value Change Dump in PATH"},
    {BackendKind::kCapture, "capture", "DIR",
     "an emulated display without a window that writes a numbered PNG of the dots (0001.png, "
     "0002.png, ...) into the folder DIR after every operation that changed them"},
}};

constexpr std::string_view kForms =
    "Use auto, ppdev:PATH, direct, emulator, trace:PATH, vcd:PATH or capture:DIR, "
    "or several of them joined by ','.";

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

BackendSpec ParseItem(const Setting& whole, std::string_view item) {
  if (item.empty()) Refuse(whole, "an empty entry in the list.");
  const auto colon = item.find(':');
  const std::string_view word = Trim(item.substr(0, colon));
  for (const KindName& k : kKinds) {
    if (word != k.name) continue;
    if (k.pathName.empty()) {
      if (colon != std::string_view::npos) {
        Refuse(whole, "\"" + std::string(word) + "\" takes no path.");
      }
      return {k.kind, {}};
    }
    const std::string_view path =
        colon == std::string_view::npos ? "" : Trim(item.substr(colon + 1));
    if (path.empty()) Refuse(whole, "\"" + std::string(word) + "\" needs a path after the ':'.");
    return {k.kind, std::string(path)};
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

std::string Abbreviated(std::string_view text) {
  constexpr std::size_t kWhole = 120;
  constexpr std::size_t kStart = 100;
  if (text.size() <= kWhole) return std::string(text);
  std::size_t cut = kStart;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;  // UTF-8
  return std::string(text.substr(0, cut)) + "… (" + std::to_string(text.size()) + " bytes in all)";
}

std::string DescribeBackend(const BackendSpec& entry) {
  for (const KindName& k : kKinds) {
    if (k.kind == entry.kind) {
      return k.pathName.empty() ? std::string(k.name) : std::string(k.name) + ":" + entry.path;
    }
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

#include "portio/port_setting.h"

#include <array>

#include "portio/port_error.h"

namespace portio {
namespace {

struct KindName {
  BackendKind kind;
  std::string_view name;
  bool takesPath;
};

constexpr std::array<KindName, 7> kKinds{{
    {BackendKind::kAuto, "auto", false},
    {BackendKind::kPpdev, "ppdev", true},
    {BackendKind::kDirect, "direct", false},
    {BackendKind::kEmulator, "emulator", false},
    {BackendKind::kTrace, "trace", true},
    {BackendKind::kVcd, "vcd", true},
    {BackendKind::kCapture, "capture", true},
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

[[noreturn]] void Refuse(std::string_view value, std::string_view cause) {
  throw PortError(std::string(kPortVariable) + "=" + std::string(value) + ": " +
                  std::string(cause) + " " + std::string(kForms));
}

BackendSpec ParseItem(std::string_view whole, std::string_view item) {
  if (item.empty()) Refuse(whole, "an empty entry in the list.");
  const auto colon = item.find(':');
  const std::string_view word = item.substr(0, colon);
  for (const KindName& k : kKinds) {
    if (word != k.name) continue;
    if (!k.takesPath) {
      if (colon != std::string_view::npos) {
        Refuse(whole, "\"" + std::string(word) + "\" takes no path.");
      }
      return {k.kind, {}};
    }
    const std::string_view path = colon == std::string_view::npos ? "" : item.substr(colon + 1);
    if (path.empty()) Refuse(whole, "\"" + std::string(word) + "\" needs a path after the ':'.");
    return {k.kind, std::string(path)};
  }
  Refuse(whole, "unknown port \"" + std::string(item) + "\".");
}

}  // namespace

std::vector<BackendSpec> ParsePortSetting(std::string_view value) {
  const std::string_view whole = Trim(value);
  if (whole.empty()) return {{BackendKind::kAuto, {}}};
  std::vector<BackendSpec> specs;
  std::string_view rest = whole;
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
    if (k.kind == entry.kind) {
      return k.takesPath ? std::string(k.name) + ":" + entry.path : std::string(k.name);
    }
  }
  return {};
}

}  // namespace portio

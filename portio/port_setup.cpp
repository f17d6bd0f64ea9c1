#include "portio/port_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "portio/backend_types.h"
#include "portio/capture_backend.h"
#include "portio/fan_out_backend.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "portio/record_file.h"

namespace portio {
namespace {

// One entry of the setting on its way to being a back end.
struct Entry {
  BackendSpec wanted;
  std::string named;  // as the setting gives it, for messages
  OpenedBackend opened{};
};

[[noreturn]] void Refuse(const PortOptions& options, const Entry& entry, const std::string& cause) {
  throw PortError(options.settingName + "=" + Abbreviated(entry.named) + ": " + cause);
}

// Why entry may not hold what earlier, an entry before it, holds too; empty
// when they hold nothing in common.
std::string Clash(const OpenedBackend& entry, const Entry& earlier, bool noPortFound) {
  const OpenedBackend& before = earlier.opened;
  if (entry.window != nullptr && before.window != nullptr) {
    return std::string("the emulated display is named twice") +
           (noPortFound ? " (auto takes it when no parallel port is found, as here)" : "") +
           "; it has one window. Name it once.";
  }
  if (entry.file != nullptr && before.file != nullptr && entry.file->SameFileAs(*before.file)) {
    return "it names the same file as " + Abbreviated(earlier.named) +
           " before it; two records in one file mix into garbage. Give each record a file of its "
           "own.";
  }
  if (entry.frames != nullptr && before.frames != nullptr &&
      entry.frames->SameFolderAs(*before.frames)) {
    return "it names the same folder as " + Abbreviated(earlier.named) +
           " before it; two captures would write the same frames. Give each capture a folder of "
           "its own.";
  }
  return {};
}

// The entries of setting, auto taken as what it stands for here.
std::vector<Entry> Entries(std::string_view setting, const PortOptions& options,
                           bool& noPortFound) {
  std::vector<Entry> entries;
  for (BackendSpec& wanted : ParsePortSetting(setting, options.settingName)) {
    std::string named = DescribeBackend(wanted);
    if (wanted.kind == "auto") {
      wanted = ChooseAuto(options).chosen;
      noPortFound = wanted.kind == "emulator";
    }
    entries.push_back({std::move(wanted), std::move(named)});
  }
  return entries;
}

// Opening changes nothing: a record's file is left as it was until every
// entry is open and none clashes with another.
void OpenEach(std::vector<Entry>& entries, const PortOptions& options) {
  for (Entry& entry : entries) {
    try {
      entry.opened = FindBackendType(entry.wanted.kind)->open(entry.wanted, options);
    } catch (const PortError& e) {
      Refuse(options, entry, e.what());
    }
  }
}

// Refuses the first entry that holds what one before it holds.
void RefuseClashes(const std::vector<Entry>& entries, const PortOptions& options,
                   bool noPortFound) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const std::string clash = Clash(entries[i].opened, entries[j], noPortFound);
      if (!clash.empty()) Refuse(options, entries[i], clash);
    }
  }
}

// The back ends, records started.
std::vector<std::unique_ptr<PortBackend>> Start(std::vector<Entry>& entries,
                                                const PortOptions& options) {
  std::vector<std::unique_ptr<PortBackend>> backends;
  for (Entry& entry : entries) {
    OpenedBackend& opened = entry.opened;
    try {
      backends.push_back(opened.start ? opened.start() : std::move(opened.backend));
    } catch (const PortError& e) {
      Refuse(options, entry, e.what());
    }
  }
  return backends;
}

}  // namespace

AutoChoice ChooseAuto(const PortOptions& options) {
  if (::access(options.defaultDevice.c_str(), F_OK) == 0) {
    return {{"ppdev", options.defaultDevice}, options.defaultDevice + " exists"};
  }
  return {{"emulator", {}}, options.defaultDevice + " does not exist"};
}

PortSetup::PortSetup(std::string_view setting, const PortOptions& options) {
  std::vector<Entry> entries = Entries(setting, options, noPortFound_);
  OpenEach(entries, options);
  RefuseClashes(entries, options, noPortFound_);
  for (const Entry& entry : entries) {
    if (entry.opened.window != nullptr) emulator_ = entry.opened.window;
  }
  std::vector<std::unique_ptr<PortBackend>> backends = Start(entries, options);
  if (options.addEmulator && emulator_ == nullptr) {
    OpenedBackend display = FindBackendType("emulator")->open({"emulator", {}}, options);
    emulator_ = display.window;
    backends.push_back(std::move(display.backend));
  }
  backend_ = backends.size() == 1 ? std::move(backends.front())
                                  : std::make_unique<FanOutBackend>(std::move(backends));
}

std::string PortSetup::SettingFromEnvironment() {
  const char* value = std::getenv(kPortVariable);
  return value != nullptr ? value : "";
}

}  // namespace portio

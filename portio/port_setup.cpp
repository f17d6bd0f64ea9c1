#include "portio/port_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

// One item of the setting on its way to being a back end.
struct Item {
  BackendSpec wanted;
  std::string named;     // as the setting gives it, for messages
  std::string option{};  // the option that implies it; empty for an entry of the setting
  OpenedBackend opened{};
};

[[noreturn]] void Refuse(const PortOptions& options, const Item& item, const std::string& cause) {
  const std::string source = item.option.empty()
                                 ? options.settingName + "=" + Abbreviated(item.named)
                                 : Abbreviated(item.option);
  throw PortError(source + ": " + cause);
}

// Why the item that opened as opened may not hold what earlier, an item before
// it, holds too; empty when they hold nothing in common.
std::string Clash(const OpenedBackend& opened, const Item& earlier, bool noPortFound) {
  const OpenedBackend& before = earlier.opened;
  if (opened.window != nullptr && before.window != nullptr) {
    return std::string("the emulated display is named twice") +
           (noPortFound ? " (auto takes it when no parallel port is found, as here)" : "") +
           "; it has one window. Name it once.";
  }
  if (opened.file != nullptr && before.file != nullptr && opened.file->SameFileAs(*before.file)) {
    return "it names the same file as " + Abbreviated(earlier.named) +
           " before it; two records in one file mix into garbage. Give each record a file of its "
           "own.";
  }
  if (opened.frames != nullptr && before.frames != nullptr &&
      opened.frames->SameFolderAs(*before.frames)) {
    return "it names the same folder as " + Abbreviated(earlier.named) +
           " before it; two captures would write the same frames. Give each capture a folder of "
           "its own.";
  }
  return {};
}

// Why output may not be written, as item holds it; empty when it may.
std::string OutputClash(const WholeFileOutput& output, const Item& item) {
  const OpenedBackend& opened = item.opened;
  const bool record = opened.file != nullptr && opened.file->SameFileAs(output.path);
  const bool frame = opened.frames != nullptr && opened.frames->HoldsFrame(output.path);
  if (!record && !frame) return {};
  return output.option + " " + Abbreviated(output.path) + ": it names " +
         (record ? "the file of the record " : "a frame of ") + Abbreviated(item.named) +
         ", which it would overwrite. Give the picture a file of its own.";
}

// The items of setting, auto taken as what it stands for here.
std::vector<Item> Items(std::string_view setting, const PortOptions& options, bool& noPortFound) {
  std::vector<Item> items;
  for (BackendSpec& wanted : ParsePortSetting(setting, options.settingName)) {
    std::string named = DescribeBackend(wanted);
    if (wanted.kind == "auto") {
      wanted = ChooseAuto(options).chosen;
      noPortFound = wanted.kind == "emulator";
    }
    items.push_back({std::move(wanted), std::move(named)});
  }
  for (const ImpliedEntry& implied : options.implied) {
    items.push_back({implied.wanted, DescribeBackend(implied.wanted), implied.option});
  }
  return items;
}

// Opening changes nothing: a record's file is left as it was until every
// item is open and none clashes with another.
void OpenEach(std::vector<Item>& items, const PortOptions& options) {
  for (Item& item : items) {
    try {
      item.opened = FindBackendType(item.wanted.kind)->open(item.wanted, options);
    } catch (const PortError& e) {
      Refuse(options, item, e.what());
    }
  }
}

// Refuses the first item that holds what one before it holds, then the
// first output that an item holds.
void RefuseClashes(const std::vector<Item>& items, const PortOptions& options, bool noPortFound) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const std::string clash = Clash(items[i].opened, items[j], noPortFound);
      if (!clash.empty()) Refuse(options, items[i], clash);
    }
  }
  for (const WholeFileOutput& output : options.outputs) {
    for (const Item& item : items) {
      if (const std::string clash = OutputClash(output, item); !clash.empty()) {
        throw PortError(clash);
      }
    }
  }
}

// The back ends, records started.
std::vector<std::unique_ptr<PortBackend>> Start(std::vector<Item>& items,
                                                const PortOptions& options) {
  std::vector<std::unique_ptr<PortBackend>> backends;
  for (Item& item : items) {
    OpenedBackend& opened = item.opened;
    try {
      backends.push_back(opened.start ? opened.start() : std::move(opened.backend));
    } catch (const PortError& e) {
      Refuse(options, item, e.what());
    }
  }
  return backends;
}

// The entries as opened, in the forms of the help, paths made absolute so
// that they name the same files from any folder.
std::string OpenedSetting(const std::vector<Item>& items) {
  std::string opened;
  for (const Item& item : items) {
    BackendSpec wanted = item.wanted;
    if (FindBackendType(wanted.kind)->TakesPath()) {
      wanted.path = std::filesystem::absolute(wanted.path).lexically_normal().string();
    }
    opened += (opened.empty() ? "" : ",") + DescribeBackend(wanted);
  }
  return opened;
}

}  // namespace

AutoChoice ChooseAuto(const PortOptions& options) {
  if (::access(options.defaultDevice.c_str(), F_OK) == 0) {
    return {{"ppdev", options.defaultDevice}, options.defaultDevice + " exists"};
  }
  return {{"emulator", {}}, options.defaultDevice + " does not exist"};
}

PortSetup::PortSetup(std::string_view setting, const PortOptions& options) {
  std::vector<Item> items = Items(setting, options, noPortFound_);
  PortOptions opening = options;
  for (const Item& item : items) {
    opening.recordPace =
        std::max(opening.recordPace, item.wanted.pace.value_or(opening.recordPace));
  }
  OpenEach(items, opening);
  RefuseClashes(items, options, noPortFound_);
  for (const Item& item : items) {
    if (item.opened.window != nullptr) emulator_ = item.opened.window;
  }
  std::vector<std::unique_ptr<PortBackend>> backends = Start(items, options);
  opened_ = OpenedSetting(items);
  if (options.addEmulator && emulator_ == nullptr) {
    OpenedBackend display = FindBackendType("emulator")->open({"emulator", {}}, options);
    emulator_ = display.window;
    backends.push_back(std::move(display.backend));
    opened_ += ",emulator";
  }
  backend_ = backends.size() == 1 ? std::move(backends.front())
                                  : std::make_unique<FanOutBackend>(std::move(backends));
}

std::string PortSetup::SettingFromEnvironment() {
  const char* value = std::getenv(kPortVariable);
  return value != nullptr ? value : "";
}

}  // namespace portio

#include "portio/port_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "portio/capture_backend.h"
#include "portio/direct_backend.h"
#include "portio/emulator_backend.h"
#include "portio/fan_out_backend.h"
#include "portio/ftdi_backend.h"
#include "portio/gpio_backend.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "portio/ppdev_backend.h"
#include "portio/record_file.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"

namespace portio {
namespace {

bool IsRecord(BackendKind kind) { return kind == BackendKind::kTrace || kind == BackendKind::kVcd; }

RecordFile OpenRecord(const BackendSpec& entry) {
  return {
      DescribeBackend(entry), entry.path,
      entry.kind == BackendKind::kTrace ? RecordFile::Mode::kAppend : RecordFile::Mode::kReplace};
}

std::unique_ptr<PortBackend> StartRecord(BackendKind kind, RecordFile file) {
  file.Start();
  if (kind == BackendKind::kTrace) return std::make_unique<TraceBackend>(std::move(file));
  return std::make_unique<VcdBackend>(std::move(file));
}

// Opens a port device; PortSetup opens the other kinds itself.
std::unique_ptr<PortBackend> OpenDevice(const BackendSpec& entry) {
  switch (entry.kind) {
    case BackendKind::kPpdev:
      return std::make_unique<PpdevBackend>(entry.path, SystemPpdevCalls(),
                                            entry.pace.value_or(std::chrono::nanoseconds(0)));
    case BackendKind::kDirect:
      return std::make_unique<DirectBackend>(SystemPortIoCalls(),
                                             entry.pace.value_or(std::chrono::nanoseconds(0)));
    case BackendKind::kFtdi:
      return std::make_unique<FtdiBackend>(entry);
    case BackendKind::kGpio:
      return std::make_unique<GpioBackend>(entry);
    case BackendKind::kAuto:
    case BackendKind::kCapture:
    case BackendKind::kEmulator:
    case BackendKind::kTrace:
    case BackendKind::kVcd:
      break;
  }
  throw PortError(DescribeBackend(entry) + " is not opened this way.");
}

}  // namespace

AutoChoice ChooseAuto(const PortOptions& options) {
  if (::access(options.defaultDevice.c_str(), F_OK) == 0) {
    return {{BackendKind::kPpdev, options.defaultDevice}, options.defaultDevice + " exists"};
  }
  return {{BackendKind::kEmulator, {}}, options.defaultDevice + " does not exist"};
}

PortSetup::PortSetup(std::string_view setting, const PortOptions& options) {
  std::vector<BackendSpec> entries = ParsePortSetting(setting, options.settingName);
  std::vector<std::string> named;  // each entry as the setting gives it
  named.reserve(entries.size());
  for (const BackendSpec& entry : entries) named.push_back(DescribeBackend(entry));
  const auto refuse = [&named, &options](std::size_t i, const std::string& cause) {
    throw PortError(options.settingName + "=" + Abbreviated(named[i]) + ": " + cause);
  };
  // Records are opened first without touching their files, and started only
  // once every entry is open: a refused start leaves every file as it was.
  std::vector<std::optional<RecordFile>> records(entries.size());
  std::vector<std::unique_ptr<PortBackend>> opened(entries.size());
  std::vector<const CaptureBackend*> captures(entries.size(), nullptr);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    BackendSpec& entry = entries[i];
    try {
      if (entry.kind == BackendKind::kAuto) {
        entry = ChooseAuto(options).entry;
        noPortFound_ = entry.kind == BackendKind::kEmulator;
      }
      if (entry.kind == BackendKind::kEmulator && emulator_ != nullptr) {
        throw PortError(
            std::string("the emulated display is named twice") +
            (noPortFound_ ? " (auto takes it when no parallel port is found, as here)" : "") +
            "; it has one window. Name it once.");
      }
      if (IsRecord(entry.kind)) {
        records[i].emplace(OpenRecord(entry));
        for (std::size_t j = 0; j < i; ++j) {
          if (records[j] && records[i]->SameFileAs(*records[j])) {
            throw PortError("it names the same file as " + Abbreviated(named[j]) +
                            " before it; two records in one file mix into garbage. Give each "
                            "record a file of its own.");
          }
        }
      } else if (entry.kind == BackendKind::kEmulator) {
        auto display = std::make_unique<EmulatorBackend>();
        emulator_ = &display->Display();
        opened[i] = std::move(display);
      } else if (entry.kind == BackendKind::kCapture) {
        if (!options.encodeFrame) throw PortError("this program cannot write PNG frames.");
        auto capture = std::make_unique<CaptureBackend>(entry.path, options.encodeFrame);
        for (std::size_t j = 0; j < i; ++j) {
          if (captures[j] != nullptr && capture->SameFolderAs(*captures[j])) {
            throw PortError("it names the same folder as " + Abbreviated(named[j]) +
                            " before it; two captures would write the same frames. Give each "
                            "capture a folder of its own.");
          }
        }
        captures[i] = capture.get();
        opened[i] = std::move(capture);
      } else {
        opened[i] = OpenDevice(entry);
      }
    } catch (const PortError& e) {
      refuse(i, e.what());
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!records[i]) continue;
    try {
      opened[i] = StartRecord(entries[i].kind, std::move(*records[i]));
    } catch (const PortError& e) {
      refuse(i, e.what());
    }
  }
  if (options.addEmulator && emulator_ == nullptr) {
    auto display = std::make_unique<EmulatorBackend>();
    emulator_ = &display->Display();
    opened.push_back(std::move(display));
  }
  backend_ = opened.size() == 1 ? std::move(opened.front())
                                : std::make_unique<FanOutBackend>(std::move(opened));
}

std::string PortSetup::SettingFromEnvironment() {
  const char* value = std::getenv(kPortVariable);
  return value != nullptr ? value : "";
}

}  // namespace portio

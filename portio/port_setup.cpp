#include "portio/port_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "portio/capture_backend.h"
#include "portio/direct_backend.h"
#include "portio/emulator_backend.h"
#include "portio/fan_out_backend.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "portio/ppdev_backend.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"

namespace portio {
namespace {

BackendSpec ResolveAuto(const PortOptions& options) {
  if (::access(options.defaultDevice.c_str(), F_OK) == 0) {
    return {BackendKind::kPpdev, options.defaultDevice};
  }
  return {BackendKind::kEmulator, {}};
}

std::unique_ptr<PortBackend> Open(const BackendSpec& entry, const PortOptions& options) {
  switch (entry.kind) {
    case BackendKind::kTrace:
      return std::make_unique<TraceBackend>(entry.path);
    case BackendKind::kPpdev:
      return std::make_unique<PpdevBackend>(entry.path);
    case BackendKind::kDirect:
      return std::make_unique<DirectBackend>();
    case BackendKind::kEmulator:
      return std::make_unique<EmulatorBackend>();
    case BackendKind::kVcd:
      return std::make_unique<VcdBackend>(entry.path);
    case BackendKind::kCapture:
      if (!options.encodeFrame) throw PortError("this program cannot write PNG frames.");
      return std::make_unique<CaptureBackend>(entry.path, options.encodeFrame);
    case BackendKind::kAuto:
      break;
  }
  throw PortError("auto cannot be opened directly.");
}

}  // namespace

PortSetup::PortSetup(std::string_view setting, const PortOptions& options) {
  std::vector<std::unique_ptr<PortBackend>> opened;
  for (BackendSpec entry : ParsePortSetting(setting)) {
    const std::string named = DescribeBackend(entry);
    try {
      if (entry.kind == BackendKind::kAuto) {
        entry = ResolveAuto(options);
        noPortFound_ = entry.kind == BackendKind::kEmulator;
      }
      if (entry.kind == BackendKind::kEmulator && emulator_ != nullptr) {
        throw PortError(
            std::string("the emulated display is named twice") +
            (noPortFound_ ? " (auto takes it when no parallel port is found, as here)" : "") +
            "; it has one window. Name it once.");
      }
      opened.push_back(Open(entry, options));
      if (entry.kind == BackendKind::kEmulator) {
        emulator_ = &static_cast<const EmulatorBackend&>(*opened.back()).Display();
      }
    } catch (const PortError& e) {
      throw PortError(std::string(kPortVariable) + "=" + named + ": " + e.what());
    }
  }
  backend_ = opened.size() == 1 ? std::move(opened.front())
                                : std::make_unique<FanOutBackend>(std::move(opened));
}

std::string PortSetup::SettingFromEnvironment() {
  const char* value = std::getenv(kPortVariable);
  return value != nullptr ? value : "";
}

}  // namespace portio

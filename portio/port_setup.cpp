#include "portio/port_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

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

std::unique_ptr<PortBackend> Open(const BackendSpec& spec) {
  switch (spec.kind) {
    case BackendKind::kTrace:
      return std::make_unique<TraceBackend>(spec.path);
    case BackendKind::kPpdev:
      return std::make_unique<PpdevBackend>(spec.path);
    case BackendKind::kDirect:
      return std::make_unique<DirectBackend>();
    case BackendKind::kEmulator:
      return std::make_unique<EmulatorBackend>();
    case BackendKind::kVcd:
      return std::make_unique<VcdBackend>(spec.path);
    case BackendKind::kAuto:
      break;
  }
  throw PortError("auto cannot be opened directly.");
}

}  // namespace

PortSetup::PortSetup(std::string_view setting, const PortOptions& options) {
  std::vector<std::unique_ptr<PortBackend>> opened;
  for (BackendSpec spec : ParsePortSetting(setting)) {
    const std::string named = DescribeBackend(spec);
    try {
      if (spec.kind == BackendKind::kAuto) {
        spec = ResolveAuto(options);
        noPortFound_ = spec.kind == BackendKind::kEmulator;
      }
      if (spec.kind == BackendKind::kEmulator && emulator_ != nullptr) {
        throw PortError(
            std::string("the emulated display is named twice") +
            (noPortFound_ ? " (auto takes it when no parallel port is found, as here)" : "") +
            "; it has one window. Name it once.");
      }
      opened.push_back(Open(spec));
      if (spec.kind == BackendKind::kEmulator) {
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

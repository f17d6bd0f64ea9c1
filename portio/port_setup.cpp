#include "portio/port_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "portio/direct_backend.h"
#include "portio/fan_out_backend.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
#include "portio/ppdev_backend.h"
#include "portio/trace_backend.h"
#include "portio/vcd_backend.h"

namespace portio {
namespace {

[[noreturn]] void NotBuilt(std::string_view what) {
  throw PortError("the " + std::string(what) +
                  " back end is not built yet. Use trace:PATH to record the writes to a file.");
}

BackendSpec ResolveAuto(const PortOptions& options) {
  if (::access(options.defaultDevice.c_str(), F_OK) == 0) {
    return {BackendKind::kPpdev, options.defaultDevice};
  }
  throw PortError("no parallel port was found (" + options.defaultDevice +
                  " does not exist) and the emulated display is not built yet. Pick a port with " +
                  kPortVariable + "=ppdev:/dev/parportN, or record the writes with " +
                  kPortVariable + "=trace:PATH.");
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
      NotBuilt("emulator");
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
      if (spec.kind == BackendKind::kAuto) spec = ResolveAuto(options);
      opened.push_back(Open(spec));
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

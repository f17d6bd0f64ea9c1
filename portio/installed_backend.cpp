#include "portio/installed_backend.h"

namespace portio {
namespace {

class DiscardingBackend final : public PortBackend {
 public:
  void Write(std::uint16_t /*port*/, std::uint8_t /*value*/) override {}
};

DiscardingBackend discarding;
PortBackend* installed = &discarding;

}  // namespace

PortBackend* InstallPortBackend(PortBackend* backend) {
  PortBackend* previous = installed == &discarding ? nullptr : installed;
  installed = backend != nullptr ? backend : &discarding;
  return previous;
}

PortBackend& InstalledBackend() { return *installed; }

void EndOfOperation() { installed->EndOfOperation(); }

}  // namespace portio

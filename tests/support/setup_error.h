#pragma once

#include <string>

#include "portio/port_error.h"
#include "portio/port_setup.h"
#include "tests/support/refusal.h"

namespace test_support {

// Opens the port setting, which must be refused: the message it was refused
// with.
inline std::string SetupError(const std::string& setting, const portio::PortOptions& options = {}) {
  return RefusalOf<portio::PortError>([&] { const portio::PortSetup setup(setting, options); });
}

}  // namespace test_support

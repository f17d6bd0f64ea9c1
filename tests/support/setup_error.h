#pragma once

#include <string>

#include "portio/port_error.h"
#include "portio/port_setup.h"

namespace test_support {

// Opens the port setting and closes it again: the message it was refused
// with, or "opened".
inline std::string SetupError(const std::string& setting, const portio::PortOptions& options = {}) {
  try {
    const portio::PortSetup setup(setting, options);
  } catch (const portio::PortError& e) {
    return e.what();
  }
  return "opened";
}

}  // namespace test_support

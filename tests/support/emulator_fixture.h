#pragma once

// The emulated display behind the real link: every operation a test runs goes
// through DlPortWritePortUchar and the emulator back end.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "emulator/emulated_display.h"
#include "portio/dlportio.h"
#include "portio/emulator_backend.h"
#include "portio/installed_backend.h"

namespace test_support {

class EmulatorTest : public ::testing::Test {
 protected:
  [[nodiscard]] const emulator::EmulatedDisplay& Display() const { return backend.Display(); }
  [[nodiscard]] const emulator::ControllerModel& Controller() const {
    return Display().Controller();
  }
  [[nodiscard]] const emulator::WireCounters& Counters() const {
    return Display().Wire().Counters();
  }
  // The texts of the n newest log entries, newest first.
  [[nodiscard]] std::vector<std::string> NewestLog(std::size_t n) const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n && i < Display().Log().Size(); ++i) {
      lines.push_back(emulator::Describe(Display().Log().FromNewest(i)));
    }
    return lines;
  }
  portio::EmulatorBackend backend;
  portio::ScopedPortBackend installed{backend};
};

}  // namespace test_support

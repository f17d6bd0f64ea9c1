#pragma once

#include <cstdint>

#include "emulator/emulated_display.h"
#include "portio/port_backend.h"

namespace portio {

// Hands every write to the emulated display, which decodes the wire and keeps
// what the LCD would show.
class EmulatorBackend final : public PortBackend {
 public:
  void Write(std::uint16_t port, std::uint8_t value) override { display_.Write(port, value); }

  [[nodiscard]] const emulator::EmulatedDisplay& Display() const { return display_; }

 private:
  emulator::EmulatedDisplay display_;
};

}  // namespace portio

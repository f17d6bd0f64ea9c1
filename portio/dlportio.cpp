#include "portio/dlportio.h"

#include "portio/installed_backend.h"

void DlPortWritePortUchar(std::uint16_t port, std::uint8_t value) {
  portio::InstalledBackend().Write(port, value);
}

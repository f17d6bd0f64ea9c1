#pragma once

#include "portio/port_backend.h"

namespace portio {

// Makes backend the receiver of every DlPortWritePortUchar; nullptr discards
// writes. The caller keeps ownership. Returns the back end it replaces.
PortBackend* InstallPortBackend(PortBackend* backend);

// The back end that DlPortWritePortUchar hands its writes to: the installed
// one, or one that discards them.
PortBackend& InstalledBackend();

// Tells the installed back end that an operation has ended (see
// PortBackend::EndOfOperation).
void EndOfOperation();

// Installs a back end for the lifetime of this object and restores the one
// before it afterwards.
class ScopedPortBackend {
 public:
  explicit ScopedPortBackend(PortBackend& backend) : previous_(InstallPortBackend(&backend)) {}
  ScopedPortBackend(const ScopedPortBackend&) = delete;
  ScopedPortBackend& operator=(const ScopedPortBackend&) = delete;
  ~ScopedPortBackend() { InstallPortBackend(previous_); }

 private:
  PortBackend* previous_;
};

}  // namespace portio

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "portio/port_section.h"
#include "portio/port_setup.h"

namespace portio {

// The report of --list-ports: the setting in force, what auto takes here and
// why, then one block per section.
std::string FormatPortList(std::string_view setting, const PortOptions& options,
                           const std::vector<PortSection>& sections);

// The same for this machine: every type of port it can offer.
std::string ListPorts(std::string_view setting, const PortOptions& options);

}  // namespace portio

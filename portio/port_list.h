#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "portio/port_setup.h"

namespace portio {

// One port this machine offers.
struct PortEntry {
  std::string setting;  // as a port setting names it: "ppdev:/dev/parport0"
  std::string details;  // who may use it, "group lp, mode 0660"; empty when unknown
  std::string problem;  // why this user cannot open it, and the fix; empty when they can
};

// The ports of one kind of back end.
struct PortSection {
  std::string title;
  std::vector<PortEntry> entries;
  std::string whenNone;  // said, with what to do, when there is no entry
};

// The report of --list-ports: the setting in force, what auto takes here and
// why, then one block per section.
std::string FormatPortList(std::string_view setting, const PortOptions& options,
                           const std::vector<PortSection>& sections);

// The same for this machine: every kind of port it can offer.
std::string ListPorts(std::string_view setting, const PortOptions& options);

}  // namespace portio

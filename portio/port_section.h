#pragma once

#include <string>
#include <vector>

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

}  // namespace portio

#include <iostream>

#include "portio/port_error.h"
#include "portio/port_setup.h"

// Until the control panel window exists, the program only checks the port
// setting and says that there is nothing to show yet.
int main() {
  try {
    const portio::PortSetup port(portio::PortSetup::SettingFromEnvironment());
  } catch (const portio::PortError& e) {
    std::cerr << "lcdpanel: " << e.what() << '\n';
    return 2;
  }
  std::cerr << "lcdpanel: the control panel window is not built yet; nothing was sent.\n";
  return 1;
}

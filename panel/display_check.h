#pragma once

#include <functional>
#include <string>

namespace panel {

// What decides whether Qt can show a window, read before its application
// object exists: that object aborts the program when its platform finds no
// display.
struct DisplayEnvironment {
  std::string platformOption{};  // Qt's -platform NAME on the command line
  std::string displayOption{};   // Qt's -display NAME on the command line
  std::string qpaPlatform{};     // QT_QPA_PLATFORM
  std::string display{};         // DISPLAY
  std::string waylandDisplay{};  // WAYLAND_DISPLAY
  std::string runtimeDir{};      // XDG_RUNTIME_DIR
  std::string sessionType{};     // XDG_SESSION_TYPE

  // The variables of this process, with the command line's options.
  static DisplayEnvironment OfProcess(std::string platformOption, std::string displayOption);
};

// Connects to the X display named and lets it go again: empty when that
// worked, else why not.
using XConnection = std::function<std::string(const std::string& display)>;
std::string TryXConnection(const std::string& display);

// Why the platforms Qt would try find no display to show a window on, in a
// few words ("DISPLAY is not set"); empty when one of them can show it.
// Platforms that need no display (offscreen, minimal, vnc ...) always can.
std::string MissingDisplay(const DisplayEnvironment& environment,
                           const XConnection& connect = TryXConnection);

}  // namespace panel

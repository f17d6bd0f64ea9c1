#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace panel {

// What decides whether Qt can show a window, read before its application
// object exists: that object aborts the program when it has no plugin for
// the platform asked for, or when the platform finds no display.
struct DisplayEnvironment {
  std::string platformOption{};  // Qt's -platform NAME on the command line
  std::string displayOption{};   // Qt's -display NAME on the command line
  std::string qpaPlatform{};     // QT_QPA_PLATFORM
  std::string display{};         // DISPLAY
  std::string waylandDisplay{};  // WAYLAND_DISPLAY
  std::string runtimeDir{};      // XDG_RUNTIME_DIR
  std::string sessionType{};     // XDG_SESSION_TYPE
  // The platforms Qt has a plugin for here, lower case: "xcb", "offscreen" ...
  std::vector<std::string> platforms{};

  // The variables of this process, with the command line's options, and the
  // platforms found in the folders that PlatformPluginFolders names.
  static DisplayEnvironment OfProcess(std::string platformOption, std::string displayOption,
                                      const std::string& platformPluginPathOption);
};

// Where Qt looks for platform plugins.
struct PluginPlaces {
  std::string platformPluginPath{};  // -platformpluginpath, else QT_QPA_PLATFORM_PLUGIN_PATH
  std::string pluginPath{};          // QT_PLUGIN_PATH, folders joined by ':'
  std::string qtPlugins{};           // Qt's own plugin folder
  std::string programDir{};          // the folder of the program, which Qt searches too

  // This process's, with the command line's -platformpluginpath.
  static PluginPlaces OfProcess(const std::string& platformPluginPathOption);
};

// The folders Qt looks for platform plugins in, in its order: the plugin
// path itself and every plugin folder's platforms/.
std::vector<std::filesystem::path> PlatformPluginFolders(const PluginPlaces& places);

// The platforms whose plugins are in folders, lower case as Qt matches them,
// read from each plugin's metadata without loading it.
std::vector<std::string> PlatformsIn(const std::vector<std::filesystem::path>& folders);

// Why Qt would find no plugin for any platform asked for ("-platform bogus:
// Qt has no platform plugin bogus; it has offscreen, xcb"); empty when it has
// one for at least one of them.
std::string UnknownPlatform(const DisplayEnvironment& environment);

// Connects to the X display named and lets it go again: empty when that
// worked, else why not.
using XConnection = std::function<std::string(const std::string& display)>;
std::string TryXConnection(const std::string& display);

// Why the platforms Qt would try find no display to show a window on, in a
// few words ("DISPLAY is not set"); empty when one of them can show it.
// Platforms that need no display (offscreen, minimal, vnc ...) always can;
// platforms Qt has no plugin for are not tried, so UnknownPlatform comes first.
std::string MissingDisplay(const DisplayEnvironment& environment,
                           const XConnection& connect = TryXConnection);

// The port Qt's VNC server listens on where the platform Qt takes is vnc:
// its port= option in the list asked for, else 5900.
int VncPort(const DisplayEnvironment& environment);

// What the panel says once when it shows its windows through Qt's VNC server,
// which lets in anyone who reaches its port: how to keep it to an SSH tunnel.
std::string VncExposure(int port);

}  // namespace panel

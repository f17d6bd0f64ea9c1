#include "panel/display_check.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "parport/abbreviated.h"
#include "replay/capture_lines.h"

namespace panel {
namespace {

namespace fs = std::filesystem;

// What Qt's platform plugins say they are in their metadata.
constexpr std::string_view kPlatformInterface =
    "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The platform list Qt reads, and where it comes from, as a message names
// it: the option, else the variable (a list such as "wayland;xcb"), else
// its own choice for the session.
struct PlatformList {
  std::string list;
  std::string given;  // "-platform bogus", "QT_QPA_PLATFORM=bogus"; empty for Qt's own choice
};

PlatformList AskedPlatforms(const DisplayEnvironment& environment) {
  if (!environment.platformOption.empty()) {
    return {environment.platformOption, "-platform " + environment.platformOption};
  }
  if (!environment.qpaPlatform.empty()) {
    return {environment.qpaPlatform, "QT_QPA_PLATFORM=" + environment.qpaPlatform};
  }
  return {environment.sessionType == "wayland" ? "wayland;xcb" : "xcb", ""};
}

// The platforms Qt tries, in order, each with its own arguments after a
// colon.
std::vector<std::string> PlatformEntries(const DisplayEnvironment& environment) {
  const std::string list = AskedPlatforms(environment).list;
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

// The platforms Qt tries, in order, without their arguments.
std::vector<std::string> Platforms(const DisplayEnvironment& environment) {
  std::vector<std::string> platforms;
  for (const std::string& entry : PlatformEntries(environment)) {
    std::string name = entry.substr(0, entry.find(':'));
    if (!name.empty()) platforms.push_back(name);
  }
  return platforms;
}

// Whether Qt has a plugin for platform; it matches names in any case.
bool Known(const DisplayEnvironment& environment, const std::string& platform) {
  return std::find(environment.platforms.begin(), environment.platforms.end(), Lowered(platform)) !=
         environment.platforms.end();
}

// Why this platform cannot show a window; empty when it can.
std::string Missing(const std::string& platform, const DisplayEnvironment& environment,
                    const XConnection& connect) {
  if (platform == "xcb") {
    const std::string& display =
        environment.displayOption.empty() ? environment.display : environment.displayOption;
    if (display.empty()) return "DISPLAY is not set";
    return connect(display);
  }
  if (std::string_view(platform).starts_with("wayland")) {
    if (environment.waylandDisplay.empty()) return "WAYLAND_DISPLAY is not set";
    std::filesystem::path socket = environment.waylandDisplay;
    if (socket.is_relative()) socket = std::filesystem::path(environment.runtimeDir) / socket;
    std::error_code error;
    if (!std::filesystem::exists(socket, error)) {
      return "the Wayland display " + environment.waylandDisplay + " does not answer";
    }
  }
  return {};
}

}  // namespace

DisplayEnvironment DisplayEnvironment::OfProcess(std::string platformOption,
                                                 std::string displayOption,
                                                 const std::string& platformPluginPathOption) {
  return {std::move(platformOption),
          std::move(displayOption),
          Variable("QT_QPA_PLATFORM"),
          Variable("DISPLAY"),
          Variable("WAYLAND_DISPLAY"),
          Variable("XDG_RUNTIME_DIR"),
          Variable("XDG_SESSION_TYPE"),
          PlatformsIn(PlatformPluginFolders(PluginPlaces::OfProcess(platformPluginPathOption)))};
}

PluginPlaces PluginPlaces::OfProcess(const std::string& platformPluginPathOption) {
  PluginPlaces places;
  places.platformPluginPath = platformPluginPathOption.empty()
                                  ? Variable("QT_QPA_PLATFORM_PLUGIN_PATH")
                                  : platformPluginPathOption;
  places.pluginPath = Variable("QT_PLUGIN_PATH");
  places.qtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  std::error_code error;
  places.programDir = fs::read_symlink("/proc/self/exe", error).parent_path().string();
  return places;
}

std::vector<fs::path> PlatformPluginFolders(const PluginPlaces& places) {
  std::vector<fs::path> folders;
  std::vector<fs::path> pluginFolders;
  if (!places.platformPluginPath.empty()) {
    // Qt loads from the folder itself, and adds it to its plugin folders.
    folders.emplace_back(places.platformPluginPath);
    pluginFolders.emplace_back(places.platformPluginPath);
  }
  std::size_t start = 0;
  const std::string& list = places.pluginPath;
  while (start < list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start) pluginFolders.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& folder : {places.qtPlugins, places.programDir}) {
    if (!folder.empty()) pluginFolders.emplace_back(folder);
  }
  for (const fs::path& folder : pluginFolders) folders.push_back(folder / "platforms");
  return folders;
}

std::vector<std::string> PlatformsIn(const std::vector<fs::path>& folders) {
  std::vector<std::string> platforms;
  for (const fs::path& folder : folders) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      if (!entry.is_regular_file(error)) continue;
      const QJsonObject metaData =
          QPluginLoader(QString::fromStdString(entry.path().string())).metaData();
      if (metaData.value(QLatin1String("IID")).toString().toStdString() != kPlatformInterface) {
        continue;
      }
      const QJsonArray keys = metaData.value(QLatin1String("MetaData"))
                                  .toObject()
                                  .value(QLatin1String("Keys"))
                                  .toArray();
      for (const auto& key : keys) {
        std::string name = Lowered(key.toString().toStdString());
        if (std::find(platforms.begin(), platforms.end(), name) == platforms.end()) {
          platforms.push_back(std::move(name));
        }
      }
    }
  }
  std::sort(platforms.begin(), platforms.end());
  return platforms;
}

std::string UnknownPlatform(const DisplayEnvironment& environment) {
  const std::vector<std::string> asked = Platforms(environment);
  if (std::any_of(asked.begin(), asked.end(),
                  [&environment](const std::string& p) { return Known(environment, p); })) {
    return {};
  }
  const std::string given = AskedPlatforms(environment).given;
  const std::string here = environment.platforms.empty()
                               ? "it has none: Qt is not installed whole"
                               : "it has " + replay::JoinNames(environment.platforms);
  const std::string missing =
      "Qt has no platform plugin " + parport::Abbreviated(replay::JoinNames(asked));
  if (given.empty()) return missing + ", its choice for this session (" + here + ")";
  return parport::Abbreviated(given) + ": " + missing + " (" + here + ")";
}

std::string TryXConnection(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (error == 0) return {};
  if (error == XCB_CONN_CLOSED_PARSE_ERR) return "DISPLAY=" + display + " names no X display";
  if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
    return "the X display " + display + " has no such screen";
  return "the X display " + display + " cannot be reached";
}

int VncPort(const DisplayEnvironment& environment) {
  constexpr int kVncPort = 5900;
  for (const std::string& entry : PlatformEntries(environment)) {
    if (Lowered(entry.substr(0, entry.find(':'))) != "vnc") continue;
    int port = kVncPort;
    // Qt reads the options in order, so the last port= holds.
    for (std::size_t at = entry.find(":port="); at != std::string::npos;
         at = entry.find(":port=", at + 1)) {
      const char* digits = entry.c_str() + at + std::string_view(":port=").size();
      std::from_chars(digits, entry.c_str() + entry.size(), port);
    }
    return port;
  }
  return kVncPort;
}

std::string VncExposure(int port) {
  const std::string p = std::to_string(port);
  return "Qt's VNC server lets in anyone who reaches port " + p +
         ", on every address and without a password: reach it through an SSH tunnel (ssh -L " + p +
         ":localhost:" + p + " BOARD, then a VNC viewer on localhost:" + p +
         ") and keep the port from others with a firewall rule, such as iptables -I INPUT -p tcp "
         "--dport " +
         p + " ! -i lo -j DROP";
}

std::string MissingDisplay(const DisplayEnvironment& environment, const XConnection& connect) {
  std::vector<std::string> causes;
  for (const std::string& platform : Platforms(environment)) {
    if (!Known(environment, platform)) continue;
    std::string cause = Missing(Lowered(platform), environment, connect);
    if (cause.empty()) return {};
    if (std::find(causes.begin(), causes.end(), cause) == causes.end()) {
      causes.push_back(std::move(cause));
    }
  }
  std::string text;
  for (const std::string& cause : causes) text += (text.empty() ? "" : "; ") + cause;
  return text;
}

}  // namespace panel

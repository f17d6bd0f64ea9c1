#include "panel/display_check.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace panel {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The platforms Qt tries, in order: the option, else the variable (a list
// such as "wayland;xcb"), else its own choice for the session.
std::vector<std::string> Platforms(const DisplayEnvironment& environment) {
  std::string list = environment.platformOption;
  if (list.empty()) list = environment.qpaPlatform;
  if (list.empty()) list = environment.sessionType == "wayland" ? "wayland;xcb" : "xcb";
  std::vector<std::string> platforms;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    // A platform's own arguments follow its name after a colon.
    std::string name = list.substr(start, end - start);
    name = name.substr(0, name.find(':'));
    if (!name.empty()) platforms.push_back(name);
    start = end + 1;
  }
  return platforms;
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
                                                 std::string displayOption) {
  return {std::move(platformOption),   std::move(displayOption),    Variable("QT_QPA_PLATFORM"),
          Variable("DISPLAY"),         Variable("WAYLAND_DISPLAY"), Variable("XDG_RUNTIME_DIR"),
          Variable("XDG_SESSION_TYPE")};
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

std::string MissingDisplay(const DisplayEnvironment& environment, const XConnection& connect) {
  std::vector<std::string> causes;
  for (const std::string& platform : Platforms(environment)) {
    std::string cause = Missing(platform, environment, connect);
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

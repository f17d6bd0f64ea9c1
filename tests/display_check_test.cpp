// The look for a platform and a display before Qt's own, which aborts the
// program where it finds neither.

#include "panel/display_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

using panel::DisplayEnvironment;
using panel::MissingDisplay;
using panel::PluginPlaces;
using panel::UnknownPlatform;
using ::testing::ElementsAre;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// The platforms of a Qt installed with its usual plugins.
const std::vector<std::string> kInstalled{"minimal", "offscreen", "vnc", "wayland", "xcb"};

TEST(DisplayCheckTest, SaysWhyNoPlatformQtWouldTryCanShowAWindow) {
  const std::string socketDir = ::testing::TempDir();
  const struct {
    DisplayEnvironment environment;
    const char* missing;  // empty when a window can be shown
  } cases[] = {
      {{}, "DISPLAY is not set"},
      {{.display = ":0"}, ""},
      {{.display = ":7"}, "the X display :7 cannot be reached"},
      {{.displayOption = ":0"}, ""},
      {{.displayOption = ":7", .display = ":0"}, "the X display :7 cannot be reached"},
      {{.qpaPlatform = "offscreen"}, ""},
      {{.qpaPlatform = "minimal"}, ""},
      {{.qpaPlatform = "vnc:size=800x600"}, ""},
      {{.platformOption = "vnc:size=1024x768:port=5977"}, ""},
      {{.platformOption = "offscreen", .qpaPlatform = "xcb"}, ""},
      {{.platformOption = "xcb", .qpaPlatform = "offscreen"}, "DISPLAY is not set"},
      {{.platformOption = "XCB"}, "DISPLAY is not set"},
      {{.qpaPlatform = "xcb:nograb"}, "DISPLAY is not set"},
      {{.qpaPlatform = "wayland"}, "WAYLAND_DISPLAY is not set"},
      {{.qpaPlatform = "wayland;xcb", .display = ":0"}, ""},
      {{.qpaPlatform = "wayland;xcb"}, "WAYLAND_DISPLAY is not set; DISPLAY is not set"},
      {{.waylandDisplay = "wayland-9", .runtimeDir = socketDir, .sessionType = "wayland"},
       "the Wayland display wayland-9 does not answer; DISPLAY is not set"},
      // A platform Qt has no plugin for is never tried.
      {{.qpaPlatform = "bogus;xcb"}, "DISPLAY is not set"},
      {{.qpaPlatform = "bogus;offscreen"}, ""},
  };
  // Display :0 answers, any other does not.
  const panel::XConnection connect = [](const std::string& display) {
    return display == ":0" ? std::string() : "the X display " + display + " cannot be reached";
  };
  for (const auto& c : cases) {
    DisplayEnvironment e = c.environment;
    e.platforms = kInstalled;
    EXPECT_EQ(MissingDisplay(e, connect), c.missing)
        << "platform option " << e.platformOption << ", QT_QPA_PLATFORM " << e.qpaPlatform
        << ", DISPLAY " << e.display << ", session " << e.sessionType;
  }
}

TEST(DisplayCheckTest, NamesThePortOfQtsVncServer) {
  const struct {
    DisplayEnvironment environment;
    int port;
  } cases[] = {
      {{.platformOption = "vnc"}, 5900},
      {{.platformOption = "vnc:size=1024x768:port=5977"}, 5977},
      {{.platformOption = "VNC:port=5901:size=800x600"}, 5901},
      {{.platformOption = "vnc:port=5901:port=5902"}, 5902},
      {{.qpaPlatform = "bogus;vnc:port=5999"}, 5999},
      {{.platformOption = "vnc:port=5977", .qpaPlatform = "vnc:port=5999"}, 5977},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panel::VncPort(c.environment), c.port)
        << c.environment.platformOption << " " << c.environment.qpaPlatform;
  }
  const std::string exposure = panel::VncExposure(5977);
  EXPECT_THAT(exposure, StartsWith("Qt's VNC server lets in anyone who reaches port 5977, on every "
                                   "address and without a password"));
  EXPECT_THAT(exposure, ::testing::HasSubstr("ssh -L 5977:localhost:5977"));
  EXPECT_THAT(exposure, ::testing::HasSubstr("--dport 5977 ! -i lo -j DROP"));
}

TEST(DisplayCheckTest, AnXDisplayWithNoServerCannotBeReached) {
  EXPECT_EQ(panel::TryXConnection(":987"), "the X display :987 cannot be reached");
  EXPECT_EQ(panel::TryXConnection("no display"), "DISPLAY=no display names no X display");
}

// A list is taken where Qt has a plugin for any of its platforms, in any
// case; otherwise the refusal names what was given and what there is.
TEST(DisplayCheckTest, RefusesAPlatformListQtHasNoPluginFor) {
  const struct {
    DisplayEnvironment environment;
    std::string unknown;  // empty when Qt has one of them
  } cases[] = {
      {{.platformOption = "xcb"}, ""},
      {{.qpaPlatform = "OFFSCREEN"}, ""},
      {{.qpaPlatform = "bogus;vnc:size=800x600"}, ""},
      {{}, ""},  // Qt's own choice, xcb
      {{.platformOption = "bogus"},
       "-platform bogus: Qt has no platform plugin bogus (it has minimal, offscreen, vnc, wayland "
       "and xcb)"},
      {{.platformOption = "bogus", .qpaPlatform = "xcb"}, "-platform bogus: "},
      {{.qpaPlatform = "bogus:arg;nope"},
       "QT_QPA_PLATFORM=bogus:arg;nope: Qt has no platform plugin bogus and nope ("},
      {{.qpaPlatform = "\x1b[2J"}, "QT_QPA_PLATFORM=\\x1b[2J: Qt has no platform plugin \\x1b[2J"},
      {{.qpaPlatform = ";"}, "QT_QPA_PLATFORM=;: Qt has no platform plugin  ("},
  };
  for (const auto& c : cases) {
    DisplayEnvironment e = c.environment;
    e.platforms = kInstalled;
    const std::string unknown = UnknownPlatform(e);
    if (c.unknown.empty()) {
      EXPECT_EQ(unknown, "") << e.platformOption << e.qpaPlatform;
    } else {
      EXPECT_THAT(unknown, StartsWith(c.unknown)) << e.platformOption << e.qpaPlatform;
    }
  }
  EXPECT_EQ(UnknownPlatform({.sessionType = "wayland", .platforms = {"offscreen"}}),
            "Qt has no platform plugin wayland and xcb, its choice for this session (it has "
            "offscreen)");
}

class PlatformPluginTest : public test_support::TempDirTest {
 protected:
  // A copy of one of Qt's own platform plugins, under another file name:
  // Qt goes by what a plugin says it is, not by its name.
  void CopyPlugin(const std::string& plugin, const fs::path& folder) const {
    fs::create_directories(folder);
    fs::copy_file(qtPlatforms / plugin, folder / ("libcopy-" + plugin));
  }

  const fs::path qtPlatforms =
      fs::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms";
};

// Every folder Qt searches is looked in: the platform plugin path (the
// option, else the variable) itself, QT_PLUGIN_PATH's folders, Qt's own
// folder and the program's, each with platforms/.
TEST_F(PlatformPluginTest, FindsThePlatformsInEveryFolderQtSearches) {
  EXPECT_THAT(panel::PlatformPluginFolders({"/direct", "/a:/b::/c", "/qt", "/program"}),
              ElementsAre("/direct", "/direct/platforms", "/a/platforms", "/b/platforms",
                          "/c/platforms", "/qt/platforms", "/program/platforms"));
  EXPECT_THAT(panel::PlatformPluginFolders({"", "", "/qt", ""}), ElementsAre("/qt/platforms"));

  CopyPlugin("libqminimal.so", dir / "direct");
  CopyPlugin("libqoffscreen.so", dir / "path" / "platforms");
  CopyPlugin("libqvnc.so", dir / "qt" / "platforms");
  CopyPlugin("libqxcb.so", dir / "program" / "platforms");
  std::ofstream(dir / "direct" / "libqnotaplugin.so") << "text";
  fs::create_directories(dir / "empty" / "platforms");
  const PluginPlaces places{(dir / "direct").string(),
                            (dir / "missing").string() + ":" + (dir / "path").string(),
                            (dir / "qt").string(), (dir / "program").string()};
  EXPECT_THAT(panel::PlatformsIn(panel::PlatformPluginFolders(places)),
              ElementsAre("minimal", "offscreen", "vnc", "xcb"));
  EXPECT_THAT(panel::PlatformsIn(panel::PlatformPluginFolders({"", "", (dir / "empty").string()})),
              ::testing::IsEmpty());
}

// The places come from the command line and the environment as Qt reads
// them: the option over the variable.
TEST_F(PlatformPluginTest, ReadsThePlacesFromTheOptionAndTheEnvironment) {
  ::setenv("QT_QPA_PLATFORM_PLUGIN_PATH", "/variable", 1);
  ::setenv("QT_PLUGIN_PATH", "/a:/b", 1);
  const PluginPlaces fromVariable = PluginPlaces::OfProcess("");
  const PluginPlaces fromOption = PluginPlaces::OfProcess("/option");
  ::unsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
  ::unsetenv("QT_PLUGIN_PATH");
  EXPECT_EQ(fromVariable.platformPluginPath, "/variable");
  EXPECT_EQ(fromOption.platformPluginPath, "/option");
  EXPECT_EQ(fromVariable.pluginPath, "/a:/b");
  EXPECT_EQ(fs::path(fromVariable.qtPlugins) / "platforms", qtPlatforms);
  EXPECT_EQ(fromVariable.programDir, fs::read_symlink("/proc/self/exe").parent_path().string());
}

// The real program, with platforms that do not exist: one line and exit
// code 1 where Qt would abort, with or without a display, and no port opened.
TEST_F(PlatformPluginTest, TheProgramRefusesAnUnknownPlatformInOneLine) {
  const fs::path trace = dir / "trace.txt";
  const std::string port = "trace:" + trace.string();
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> settings;
    std::string line;
  } cases[] = {
      {{"--port", port, "-platform", "bogus"},
       {"DISPLAY"},
       "lcdpanel: -platform bogus: Qt has no platform plugin bogus (it has "},
      {{"--port", port}, {"QT_QPA_PLATFORM=bogus", "DISPLAY"}, "lcdpanel: QT_QPA_PLATFORM=bogus: "},
      {{"--port", port}, {"QT_QPA_PLATFORM=bogus", "DISPLAY=:987"}, "lcdpanel: QT_QPA_PLATFORM="},
      {{"--replay", trace.string(), "-platform", "bogus;nope"},
       {"DISPLAY"},
       "lcdpanel: -platform bogus;nope: Qt has no platform plugin bogus and nope"},
  };
  std::ofstream(trace).close();
  for (const auto& c : cases) {
    std::vector<std::string> argv{LCDPANEL_EXECUTABLE};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::vector<std::string> settings = c.settings;
    settings.emplace_back("WAYLAND_DISPLAY");
    const test_support::ProcessResult run = test_support::RunProcess(argv, settings);
    EXPECT_EQ(run.exitCode, 1) << c.line << ": " << run.err;
    EXPECT_THAT(run.err, StartsWith(c.line));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Read(trace), "") << c.line;
  }
}

}  // namespace

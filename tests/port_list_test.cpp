#include "portio/port_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;

class PortListTest : public test_support::TempDirTest {};

TEST_F(PortListTest, ShowsTheSettingWhatAutoTakesAndEachSectionWithTheFixes) {
  portio::PortOptions options;
  options.defaultDevice = (dir / "parport0").string();
  const std::vector<portio::PortSection> sections{
      {"Parallel ports",
       {{"ppdev:/dev/parport0", "group lp, mode 0660", ""},
        {"ppdev:/dev/parport1", "group lp, mode 0660", "join group lp"}},
       "none here"},
      {"USB adapters", {}, "none: plug one in"},
  };
  EXPECT_EQ(
      portio::FormatPortList("", options, sections),
      "Port setting: auto (LCDPANEL_PORT is empty or unset)\n"
      "auto takes emulator, as " +
          options.defaultDevice +
          " does not exist.\n"
          "\n"
          "Parallel ports:\n"
          "  ppdev:/dev/parport0 (group lp, mode 0660): this user may open it\n"
          "  ppdev:/dev/parport1 (group lp, mode 0660): this user may not open it: join group "
          "lp\n"
          "\n"
          "USB adapters:\n"
          "  none: plug one in\n");

  std::ofstream(options.defaultDevice).close();
  options.settingName = "--port";
  const std::string withDevice = portio::FormatPortList("emulator, trace:/tmp/x", options, {});
  EXPECT_EQ(withDevice,
            "Port setting: --port=emulator, trace:/tmp/x\n"
            "auto takes ppdev:" +
                options.defaultDevice + ", as " + options.defaultDevice + " exists.\n");
}

TEST_F(PortListTest, SaysASettingThatCannotBeUsedIsRefused) {
  const std::string text = portio::FormatPortList("trace:", portio::PortOptions{}, {});
  EXPECT_THAT(text, HasSubstr("Port setting: LCDPANEL_PORT=trace:: \"trace\" needs a path"));
  EXPECT_THAT(text, HasSubstr("\nA start with this setting is refused.\n"));
}

}  // namespace

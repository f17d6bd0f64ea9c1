#include "portio/port_setting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "portio/port_error.h"

namespace {

using portio::BackendKind;
using portio::BackendSpec;
using ::testing::HasSubstr;

TEST(PortSettingTest, AcceptsEveryFormAndLists) {
  const struct {
    const char* value;
    std::vector<BackendSpec> specs;
  } cases[] = {
      {"", {{BackendKind::kAuto, ""}}},
      {"  ", {{BackendKind::kAuto, ""}}},
      {"auto", {{BackendKind::kAuto, ""}}},
      {"ppdev:/dev/parport1", {{BackendKind::kPpdev, "/dev/parport1"}}},
      {"direct", {{BackendKind::kDirect, ""}}},
      {"emulator", {{BackendKind::kEmulator, ""}}},
      {"trace:/tmp/run.txt", {{BackendKind::kTrace, "/tmp/run.txt"}}},
      {"vcd:/tmp/run.vcd", {{BackendKind::kVcd, "/tmp/run.vcd"}}},
      {"trace:relative/a:b.txt", {{BackendKind::kTrace, "relative/a:b.txt"}}},
      {"ppdev:/dev/parport0,capture:/tmp/shots",
       {{BackendKind::kPpdev, "/dev/parport0"}, {BackendKind::kCapture, "/tmp/shots"}}},
      {"trace: /tmp/run.txt", {{BackendKind::kTrace, "/tmp/run.txt"}}},
      {" vcd : /tmp/a b.vcd ", {{BackendKind::kVcd, "/tmp/a b.vcd"}}},
      {"emulator,trace:/tmp/run.txt",
       {{BackendKind::kEmulator, ""}, {BackendKind::kTrace, "/tmp/run.txt"}}},
      {"ppdev:/dev/parport0 , vcd:/tmp/a.vcd , trace:/tmp/b",
       {{BackendKind::kPpdev, "/dev/parport0"},
        {BackendKind::kVcd, "/tmp/a.vcd"},
        {BackendKind::kTrace, "/tmp/b"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(portio::ParsePortSetting(c.value), c.specs) << '"' << c.value << '"';
  }
}

TEST(PortSettingTest, RefusesBadValuesNamingThemAndTheForms) {
  const struct {
    const char* value;
    const char* cause;
  } cases[] = {
      {"parport0", "unknown port \"parport0\""},
      {"Emulator", "unknown port \"Emulator\""},
      {"trace", "\"trace\" needs a path"},
      {"trace:", "\"trace\" needs a path"},
      {"ppdev:", "\"ppdev\" needs a path"},
      {"vcd", "\"vcd\" needs a path"},
      {"capture:", "\"capture\" needs a path"},
      {"direct:/dev/port", "\"direct\" takes no path"},
      {"emulator,", "an empty entry"},
      {",emulator", "an empty entry"},
      {"emulator,,trace:/tmp/x", "an empty entry"},
  };
  for (const auto& c : cases) {
    try {
      portio::ParsePortSetting(c.value);
      ADD_FAILURE() << "accepted \"" << c.value << '"';
    } catch (const portio::PortError& e) {
      const std::string message = e.what();
      EXPECT_THAT(message, HasSubstr(std::string("LCDPANEL_PORT=") + c.value + ": "));
      EXPECT_THAT(message, HasSubstr(c.cause));
      EXPECT_THAT(message, HasSubstr("Use auto, ppdev:PATH, direct, emulator, trace:PATH"));
    }
  }
}

TEST(PortSettingTest, RefusalNamesTheOptionTheSettingCameFrom) {
  try {
    portio::ParsePortSetting("parport0", "--port");
    ADD_FAILURE() << "accepted";
  } catch (const portio::PortError& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("--port=parport0: unknown port"));
  }
}

TEST(PortSettingTest, AHugeValueIsEchoedShortWithItsCause) {
  const std::string huge(std::size_t{100} * 1024, 'x');
  try {
    portio::ParsePortSetting(huge);
    ADD_FAILURE() << "accepted";
  } catch (const portio::PortError& e) {
    const std::string message = e.what();
    EXPECT_LT(message.size(), 600U);
    EXPECT_THAT(message,
                HasSubstr("LCDPANEL_PORT=" + std::string(100, 'x') + "… (102400 bytes in all)"));
    EXPECT_THAT(message, HasSubstr("unknown port"));
    EXPECT_THAT(message, HasSubstr("Use auto, ppdev:PATH"));
  }
  // A cut never splits a character.
  EXPECT_EQ(portio::Abbreviated(std::string(99, 'a') + "é" + std::string(30, 'b')),
            std::string(99, 'a') + "… (131 bytes in all)");
  EXPECT_EQ(portio::Abbreviated("short"), "short");
}

TEST(PortSettingTest, DescribesABackendAsItIsWritten) {
  EXPECT_EQ(portio::DescribeBackend({BackendKind::kTrace, "/tmp/t"}), "trace:/tmp/t");
  EXPECT_EQ(portio::DescribeBackend({BackendKind::kDirect, ""}), "direct");
  EXPECT_EQ(portio::DescribeBackend({BackendKind::kCapture, "/tmp/s"}), "capture:/tmp/s");
}

}  // namespace

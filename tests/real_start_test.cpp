// Starts the real program with port settings that must be refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/run_process.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

TEST(RealStartTest, RefusedPortStopsTheStartWithItsMessageAndWritesNothing) {
  const fs::path trace =
      fs::temp_directory_path() / ("lcdpanel-start-" + std::to_string(::getpid()) + ".txt");
  const struct {
    std::string port;
    const char* message;
  } cases[] = {
      {"ppdev:/dev/null", "LCDPANEL_PORT=ppdev:/dev/null: /dev/null is not a parallel port device"},
      {"ppdev:/dev/lcdpanel-no-such-port",
       "LCDPANEL_PORT=ppdev:/dev/lcdpanel-no-such-port: /dev/lcdpanel-no-such-port does not "
       "exist"},
  };
  for (const auto& c : cases) {
    std::ofstream(trace).close();  // empty before each start
    const test_support::ProcessResult run = test_support::RunProcess(
        {LCDPANEL_EXECUTABLE},
        {"LCDPANEL_PORT=trace:" + trace.string() + "," + c.port, "QT_QPA_PLATFORM=offscreen"});
    EXPECT_NE(run.exitCode, 0) << c.port;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(fs::file_size(trace), 0U) << c.port;
  }
  fs::remove(trace);
}

}  // namespace

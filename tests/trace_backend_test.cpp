#include "portio/trace_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "display/display_operations.h"
#include "emulator/emulated_display.h"
#include "link/link.h"
#include "portio/dlportio.h"
#include "portio/installed_backend.h"
#include "portio/port_error.h"
#include "portio/port_setup.h"
#include "tests/support/setup_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

using TraceTest = test_support::TempDirTest;
using test_support::SetupError;

TEST_F(TraceTest, WritesOneLinePerWriteAndAppends) {
  const fs::path file = dir / "run.txt";
  std::ofstream(file) << "earlier run\n";
  {
    portio::TraceBackend trace(file);
    portio::ScopedPortBackend installed(trace);
    PulseReset();
    SendCommandByte(0x21);
    LinesOff();
    DlPortWritePortUchar(0x1234, 0x0F);
  }
  EXPECT_EQ(test_support::WithoutTimes(Read(file)),
            "earlier run\n"
            "0x378 0xfc\n0x378 0xfe\n"
            "0x378 0xfe\n"
            "0x37a 0x03\n0x37a 0x01\n0x37a 0x03\n0x37a 0x01\n0x37a 0x02\n0x37a 0x00\n"
            "0x37a 0x03\n0x37a 0x01\n0x37a 0x03\n0x37a 0x01\n0x37a 0x03\n0x37a 0x01\n"
            "0x37a 0x03\n0x37a 0x01\n0x37a 0x02\n0x37a 0x00\n"
            "0x378 0x00\n"
            "0x1234 0x0f\n");
}

TEST_F(TraceTest, KeepsEveryWriteOfALongRun) {
  const fs::path file = dir / "long.txt";
  {
    portio::PortSetup setup("trace:" + file.string());
    portio::ScopedPortBackend installed(setup.Backend());
    for (int i = 0; i < 10; ++i) ClearDisplay();
  }
  const std::string text = test_support::WithoutTimes(Read(file));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 156400);
  EXPECT_EQ(text.substr(text.size() - 22), "0x37a 0x03\n0x37a 0x01\n");
}

TEST_F(TraceTest, RefusesPathsThatCannotBeOpenedForAppending) {
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {(dir / "missing" / "t.txt").string(), "No such file or directory"},
      {dir.string(), "Is a directory"},
      {"/etc/hostname/t.txt", "Not a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(SetupError("trace:" + c.path),
                AllOf(HasSubstr("LCDPANEL_PORT=trace:" + c.path + ": cannot open " + c.path +
                                " for appending: " + c.reason),
                      HasSubstr("folder that exists")));
  }
  if (::geteuid() != 0) {  // root may write anywhere
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0500);
    EXPECT_THAT(SetupError("trace:" + (locked / "t.txt").string()), HasSubstr("Permission denied"));
  }
}

}  // namespace

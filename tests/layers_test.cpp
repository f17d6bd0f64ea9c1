// scripts/check-layers: every folder includes only the folders below it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProcessResult;
using test_support::RunProcess;
using ::testing::ElementsAre;

TEST(LayersTest, EveryFolderIncludesOnlyTheFoldersBelowIt) {
  const ProcessResult run = RunProcess({LCDPANEL_CHECK_LAYERS});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

class LayersTreeTest : public test_support::TempDirTest {
 protected:
  void Add(const std::string& name, const std::string& text) const {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << text;
  }

  // What the check prints for the tree, a line for each include it refuses.
  [[nodiscard]] std::vector<std::string> Refused(int expectedExit) const {
    const ProcessResult run = RunProcess({LCDPANEL_CHECK_LAYERS, dir.string()});
    EXPECT_EQ(run.exitCode, expectedExit) << run.err;
    std::vector<std::string> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(LayersTreeTest, IncludesThatReachUpOrSidewaysAreEachNamedOnce) {
  // Up: the connector's facts from the port layer above them.
  Add("parport/parport.h", "#include <cstdint>\n#include \"portio/port_backend.h\"\n");
  // Up, two layers: the link from the display.
  Add("link/link.cpp", "#include \"link/link.h\"\n#include \"display/geometry.h\"\n");
  // Sideways: the emulated display beside the port layer, not above it.
  Add("emulator/line_decoder.cpp", "#include \"portio/dlportio.h\"\n");
  // The helpers for tests are not the tests: they may not reach the panel.
  Add("tests/support/window.h", "  #  include \"panel/tform1.h\"\n");
  EXPECT_THAT(Refused(1),
              ElementsAre("emulator/line_decoder.cpp includes portio/dlportio.h, but emulator/ may "
                          "include only parport, fileio and the folders below those",
                          "link/link.cpp includes display/geometry.h, but link/ may include only "
                          "portio and the folders below those",
                          "parport/parport.h includes portio/port_backend.h, but parport/ is at "
                          "the bottom and includes no other folder",
                          "tests/support/window.h includes panel/tform1.h, but tests/support/ may "
                          "include only display, replay and the folders below those"));
}

TEST_F(LayersTreeTest, ItsOwnFolderAnythingBelowAndGeneratedHeadersPass) {
  // Three layers down, its own folder, a generated header, a system header.
  Add("display/picture_transfer.cpp",
      "#include \"parport/parport.h\"\n#include \"display/geometry.h\"\n#include <QImage>\n");
  Add("panel/tform1.h", "#include \"ui_form1.h\"\n#include \"emulator/emulated_display.h\"\n");
  Add("tests/replay_test.cpp", "#include \"fuzz/invariants.h\"\n#include \"tests/support/x.h\"\n");
  Add("fileio/write_all.cpp", "#include \"fileio/write_all.h\"\n");
  EXPECT_THAT(Refused(0), ElementsAre());
}

}  // namespace

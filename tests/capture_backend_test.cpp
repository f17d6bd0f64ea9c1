#include "portio/capture_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "display/display_operations.h"
#include "emulator/dots_image.h"
#include "link/link.h"
#include "portio/dlportio.h"
#include "portio/port_error.h"
#include "portio/port_setup.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_faults.h"

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

class CaptureTest : public test_support::TempDirTest {
 protected:
  static portio::PortOptions Options() {
    portio::PortOptions options;
    options.encodeFrame = emulator::EncodeDotsPng;
    return options;
  }

  // Expects the start with setting to be refused with a message that matches.
  template <typename Message>
  static void ExpectRefused(const std::string& setting, Message message) {
    EXPECT_THAT([&] { portio::PortSetup setup(setting, Options()); },
                ::testing::ThrowsMessage<portio::PortError>(message))
        << setting;
  }

  // The frame files in the folder, in name order.
  [[nodiscard]] std::vector<std::string> Frames() const { return Names(shots); }

  void SetUp() override {
    TempDirTest::SetUp();
    shots = dir / "shots";
  }

  fs::path shots;
};

TEST_F(CaptureTest, WritesAFrameAtTheEndOfEachOperationThatChangedTheDots) {
  portio::CaptureBackend capture(shots.string(), emulator::EncodeDotsPng);
  const portio::ScopedPortBackend installed(capture);
  const auto operation = [](void (*run)()) {
    run();
    portio::EndOfOperation();
  };
  operation(ClearDisplay);  // display still blank: no change
  EXPECT_FALSE(fs::exists(shots)) << "the folder comes with the first frame";
  operation(InitDisplay);  // blank memory shown: still no dark dot
  operation(FillDisplay);
  operation(FillDisplay);  // the same dots again
  SendCommandByte(0x0D);   // inverse, in two steps of one operation
  SendCommandByte(0x0C);
  portio::EndOfOperation();
  operation(ClearDisplay);
  EXPECT_THAT(Frames(), ElementsAre("0001.png", "0002.png"));
  EXPECT_EQ(capture.FramesWritten(), 2);

  const QImage fill(QString::fromStdString((shots / "0001.png").string()));
  ASSERT_EQ(fill.size(), QSize(102, 65));
  EXPECT_EQ(fill.pixel(0, 0), 0xFF000000) << "0xAA: bit 7 lit";
  EXPECT_EQ(fill.pixel(0, 1), 0xFFFFFFFF);
  EXPECT_EQ(fill.pixel(101, 64), 0xFF000000);
  const QImage clear(QString::fromStdString((shots / "0002.png").string()));
  EXPECT_EQ(clear.pixel(0, 0), 0xFFFFFFFF);
}

TEST_F(CaptureTest, RefusesFoldersItCannotUse) {
  std::ofstream(dir / "file") << "x";
  fs::create_directories(dir / "used");
  std::ofstream(dir / "used" / "0007.png") << "x";
  const struct {
    std::string path;
    std::string cause;
  } cases[] = {
      {(dir / "file").string(), (dir / "file").string() + " is not a folder"},
      {(dir / "file" / "shots").string(), "cannot create " + (dir / "file" / "shots").string() +
                                              ": " + (dir / "file").string() + " is not a folder"},
      {(dir / "used").string(),
       (dir / "used").string() + " already holds 0007.png of an earlier capture"},
      // Where nothing can be created, whatever the modes say to root.
      {"/proc/lcdpanel-shots", "cannot create /proc/lcdpanel-shots: /proc: "},
  };
  for (const auto& c : cases) {
    ExpectRefused(
        "emulator,capture:" + c.path,
        AllOf(HasSubstr("LCDPANEL_PORT=capture:" + c.path + ": " + c.cause), HasSubstr("Give ")));
  }
  if (::geteuid() != 0) {  // root may write anywhere
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    ExpectRefused(
        "capture:" + (dir / "locked").string(),
        HasSubstr("cannot write into " + (dir / "locked").string() + ": Permission denied"));
    ExpectRefused("capture:" + (dir / "locked" / "new").string(), HasSubstr("Permission denied"));
  }
  portio::PortOptions withoutEncoder;
  EXPECT_THROW(portio::PortSetup("capture:" + shots.string(), withoutEncoder), portio::PortError);
  // Trying whether the folder takes new entries leaves nothing in it.
  fs::create_directories(dir / "empty");
  ExpectRefused("capture:" + (dir / "empty").string() + ",ppdev:/dev/null",
                HasSubstr("not a parallel port"));
  EXPECT_TRUE(Names(dir / "empty").empty());
}

TEST_F(CaptureTest, RefusesTwoCapturesInOneFolderAndARefusedStartLeavesNoFolder) {
  fs::create_directories(dir / "link-target");
  fs::create_directory_symlink(dir / "link-target", dir / "link");
  const struct {
    std::string setting;
    std::string cause;
  } cases[] = {
      {"capture:" + shots.string() + ",capture:" + shots.string(),
       "LCDPANEL_PORT=capture:" + shots.string() +
           ": it names the same folder as capture:" + shots.string() + " before it"},
      {"capture:" + shots.string() + ",capture:" + (dir / "." / "x" / ".." / "shots").string(),
       "it names the same folder as"},
      {"capture:" + (dir / "link" / "new").string() +
           ",capture:" + (dir / "link-target" / "new").string(),
       "it names the same folder as"},
      {"capture:" + shots.string() + ",capture:" + shots.string() + "/",
       "it names the same folder as"},
      {"capture:" + shots.string() + "//,capture:" + shots.string(), "it names the same folder as"},
      {"capture:" + shots.string() + ",ppdev:/dev/null", "/dev/null is not a parallel port"},
  };
  for (const auto& c : cases) {
    ExpectRefused(c.setting, HasSubstr(c.cause));
    EXPECT_FALSE(fs::exists(shots)) << c.setting;
    EXPECT_FALSE(fs::exists(dir / "link-target" / "new")) << c.setting;
  }
}

TEST_F(CaptureTest, ALaterWriteFailureIsReportedOnceAndThePanelGoesOn) {
  test_support::WriteFaults failures;
  portio::PortSetup setup("emulator,capture:" + shots.string(), Options());
  const portio::ScopedPortBackend installed(setup.Backend());
  InitDisplay();
  FillDisplay();
  portio::EndOfOperation();
  ASSERT_THAT(Frames(), ElementsAre("0001.png"));

  fs::rename(shots, dir / "moved");
  std::ofstream(shots) << "in the way";
  for (void (*run)() : {ClearDisplay, FillDisplay, ClearDisplay}) {
    run();
    portio::EndOfOperation();
  }
  EXPECT_THAT(failures.messages,
              ElementsAre(AllOf(HasSubstr("capture:" + shots.string() + ": cannot "),
                                HasSubstr("The capture stops here; 0001.png is complete."))));
  EXPECT_EQ(setup.Emulator()->Controller().Memory(0, 0), 0x00) << "the writes went on";
  // The end of the run tells what the folder lacks, as for a record.
  EXPECT_THAT(setup.Close(),
              ElementsAre(AllOf(StartsWith("capture:" + shots.string() +
                                           " is incomplete: it lacks the last 3 of the run's 4 "
                                           "frames (cannot "),
                                EndsWith(")."))));
  EXPECT_THAT(setup.Close(), ::testing::IsEmpty());
}

// A name that appears in the folder during the run is someone else's: a link
// planted there is not followed, a file is not overwritten, and a second
// program capturing into the same folder stops this capture rather than mix
// its frames in.
TEST_F(CaptureTest, AFrameNameThatExistsStopsTheCaptureAndIsLeftAlone) {
  const fs::path target = dir / "precious.txt";
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a planted link", [&] { fs::create_symlink(target, shots / "0002.png"); }},
      {"a dangling link", [&] { fs::create_symlink(dir / "nowhere", shots / "0002.png"); }},
      {"a file", [&] { std::ofstream(shots / "0002.png") << "someone else's"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(shots);
    std::ofstream(target) << "keep me";
    test_support::WriteFaults failures;
    portio::CaptureBackend capture(shots.string(), emulator::EncodeDotsPng);
    const portio::ScopedPortBackend installed(capture);
    InitDisplay();
    FillDisplay();
    portio::EndOfOperation();
    c.plant();
    ClearDisplay();
    portio::EndOfOperation();
    FillDisplay();
    portio::EndOfOperation();
    EXPECT_EQ(Read(target), "keep me");
    EXPECT_EQ(capture.FramesWritten(), 1);
    EXPECT_FALSE(fs::exists(shots / "0003.png")) << "no frame after the gap";
    EXPECT_THAT(failures.messages,
                ElementsAre(AllOf(HasSubstr(shots.string() + "/0002.png exists already"),
                                  HasSubstr("The capture stops here; 0001.png is complete."))));
  }
}

}  // namespace

// The one rule for files written whole, over every output that writes one:
// what each kind of target holds after the run.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QString>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "emulator/emulated_display.h"
#include "panel/exit_codes.h"
#include "panel/panel_bus.h"
#include "panel/panel_model.h"
#include "portio/installed_backend.h"
#include "portio/port_setup.h"
#include "portio/trace_backend.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr std::string_view kPngStart = "\x89PNG";

// What the outputs write: a PNG, or --gif's GIF.
bool IsPicture(const std::string& bytes) {
  return bytes.starts_with(kPngStart) || bytes.starts_with("GIF89a");
}
constexpr std::string_view kRecordLines = "0x378 0xfc\n0x378 0xfe\n";

// The trace of "init", whose replay shows the memory's noise: one frame.
std::string InitTrace(const fs::path& path) {
  {
    portio::TraceBackend backend(path.string());
    const portio::ScopedPortBackend installed(backend);
    InitDisplay();
  }
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Root's power over files that are not its own: without it, root meets the
// access checks that a user meets, so that a file the user may not write is
// one for root too.
constexpr std::array<int, 3> kOverrides{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// The program run as the user would run it.
std::vector<std::string> AsUser(std::vector<std::string> argv) {
  if (::geteuid() != 0) return argv;
  argv.insert(argv.begin(), {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner"});
  return argv;
}

// This thread without the overrides while it lives (capabilities are a
// thread's own).
class WithoutOverrides {
 public:
  WithoutOverrides() {
    ::syscall(SYS_capget, &header_, saved_.data());
    std::array<__user_cap_data_struct, 2> reduced = saved_;
    for (const int cap : kOverrides) reduced[0].effective &= ~(1U << static_cast<unsigned>(cap));
    ::syscall(SYS_capset, &header_, reduced.data());
  }
  ~WithoutOverrides() { ::syscall(SYS_capset, &header_, saved_.data()); }
  WithoutOverrides(const WithoutOverrides&) = delete;
  WithoutOverrides& operator=(const WithoutOverrides&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, 2> saved_{};
};

enum Kind {
  kFifo,
  kDevice,
  kFolder,
  kReadOnlyFile,
  kDanglingLink,
  kLinkToFile,
  kOwnRecord,
  kInputRecording,
};
constexpr std::size_t kKinds = 8;
constexpr std::array<const char*, kKinds> kKindNames{"a FIFO",
                                                     "a device node",
                                                     "a folder",
                                                     "a read-only file",
                                                     "dangling link",
                                                     "link to file",
                                                     "the run's own record",
                                                     "the input recording"};

enum Outcome { kWritten, kRefused, kNotApplicable };

// How an output went: whether it was written, and what the program said.
struct Ran {
  bool written;
  std::string said;
};

class OutputPathTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    record_ = dir / "record.png";
    input_ = dir / "input.txt";
    inputLines_ = InitTrace(input_);
  }
  void TearDown() override {
    CloseReader();
    TempDirTest::TearDown();
  }

  // Makes a target of kind, returns the path an output is given.
  fs::path Make(Kind kind) {
    CloseReader();
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(record_) << kRecordLines;
    std::ofstream(input_) << inputLines_;
    switch (kind) {
      case kFifo:
        ::mkfifo(Path("fifo.png").c_str(), 0644);
        // Open before the run, so that the output finds its reader.
        reader_ = ::open(Path("fifo.png").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return Path("fifo.png");
      case kDevice:
        // A node of the device that is always full; /dev/full itself where
        // no node can be made.
        if (::mknod(Path("full.png").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
          fs::create_symlink("/dev/full", Path("full.png"));
        }
        return Path("full.png");
      case kFolder:
        fs::create_directory(Path("folder.png"));
        return Path("folder.png");
      case kReadOnlyFile:
        std::ofstream(Path("readonly.png")) << "keep";
        fs::permissions(Path("readonly.png"), fs::perms(0444));
        return Path("readonly.png");
      case kDanglingLink:
        fs::create_symlink("new.png", Path("dangling.png"));
        return Path("dangling.png");
      case kLinkToFile:
        std::ofstream(Path("real.png")) << "old";
        fs::permissions(Path("real.png"), fs::perms(0640));
        fs::create_symlink("real.png", Path("link.png"));
        return Path("link.png");
      case kOwnRecord:
        return record_;
      case kInputRecording:
        return input_;
    }
    return {};
  }

  // Checks what the target of kind holds after an output that was or was not
  // to be written into it, and that a refusal names it.
  void Check(Kind kind, const fs::path& target, Outcome outcome, const Ran& ran) {
    const bool written = outcome == kWritten;
    EXPECT_EQ(ran.written, written) << ran.said;
    if (!written) {
      EXPECT_THAT(ran.said, HasSubstr(target.string()));
    }
    switch (kind) {
      case kFifo: {
        EXPECT_TRUE(fs::is_fifo(Path("fifo.png")));
        std::string got(4096, '\0');
        const ssize_t n = ::read(reader_, got.data(), got.size());
        got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_EQ(IsPicture(got), written) << "what the reader got";
        break;
      }
      case kDevice: {
        struct stat node {};
        ASSERT_EQ(::stat(Path("full.png").c_str(), &node), 0);
        EXPECT_TRUE(S_ISCHR(node.st_mode));
        EXPECT_EQ(node.st_rdev, ::makedev(1, 7));
        break;
      }
      case kFolder:
        EXPECT_TRUE(fs::is_directory(Path("folder.png")));
        EXPECT_EQ(Names(Path("folder.png")),
                  written ? std::vector<std::string>{"0001.png"} : std::vector<std::string>{});
        break;
      case kReadOnlyFile:
        EXPECT_EQ(Read(Path("readonly.png")), "keep");
        EXPECT_EQ(fs::status(Path("readonly.png")).permissions(), fs::perms(0444));
        break;
      case kDanglingLink:
        EXPECT_TRUE(fs::is_symlink(Path("dangling.png")));
        EXPECT_EQ(IsPicture(Read(Path("new.png"))), written);
        EXPECT_EQ(fs::exists(Path("new.png")), written);
        break;
      case kLinkToFile:
        EXPECT_TRUE(fs::is_symlink(Path("link.png")));
        EXPECT_EQ(IsPicture(Read(Path("real.png"))), written);
        EXPECT_EQ(fs::status(Path("real.png")).permissions(), fs::perms(0640));
        break;
      case kOwnRecord:
        EXPECT_EQ(Read(record_), kRecordLines);
        break;
      case kInputRecording:
        EXPECT_EQ(Read(input_), inputLines_);
        break;
    }
  }

  static Ran Program(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{LCDPANEL_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const test_support::ProcessResult run =
        test_support::RunProcess(AsUser(argv), {"DISPLAY", "WAYLAND_DISPLAY", "LCDPANEL_PORT"});
    EXPECT_THAT(run.exitCode, testing::AnyOf(panel::kExitNormal, panel::kExitRefused)) << run.err;
    return {run.exitCode == panel::kExitNormal, run.err};
  }

  [[nodiscard]] std::string Path(const char* name) const { return (dir / name).string(); }

  fs::path record_;
  fs::path input_;
  std::string inputLines_;

 private:
  void CloseReader() {
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
  }

  int reader_ = -1;
};

TEST_F(OutputPathTest, EveryWholeFileOutputLeavesEveryKindOfTargetAsItMust) {
  const auto replayWith = [this](const char* option) {
    return [this, option](const fs::path& target) {
      return Program({"--replay", input_.string(), option, target.string()});
    };
  };
  const struct {
    const char* name;
    std::function<Ran(const fs::path& target)> run;
    std::array<Outcome, kKinds> outcomes;  // by Kind
  } outputs[] = {
      {"--do --png",
       [&](const fs::path& target) {
         return Program({"--do", "init,draw", "--port", "trace:" + record_.string(), "--png",
                         target.string()});
       },
       {kWritten, kRefused, kRefused, kRefused, kWritten, kWritten, kRefused, kNotApplicable}},
      {"--replay --png",
       replayWith("--png"),
       {kWritten, kRefused, kRefused, kRefused, kWritten, kWritten, kNotApplicable, kRefused}},
      {"--replay --png-end",
       replayWith("--png-end"),
       {kWritten, kRefused, kRefused, kRefused, kWritten, kWritten, kNotApplicable, kRefused}},
      {"--replay --gif",
       replayWith("--gif"),
       {kWritten, kRefused, kRefused, kRefused, kWritten, kWritten, kNotApplicable, kRefused}},
      {"--replay --frames",
       replayWith("--frames"),
       {kRefused, kRefused, kWritten, kRefused, kRefused, kRefused, kNotApplicable, kRefused}},
      // What the bus's SavePicture runs in the panel whose record is record_,
      // and the picture's "Save picture…" after its dialog.
      {"SavePicture",
       [&](const fs::path& target) {
         const portio::PortSetup port("trace:" + record_.string());
         const panel::PanelModel model;
         std::optional<WithoutOverrides> asUser;
         if (::geteuid() == 0) asUser.emplace();
         const std::optional<panel::BusError> error =
             panel::SavePictureFile(model, QString::fromStdString(target.string()));
         return Ran{!error, error ? error->message.toStdString() : ""};
       },
       {kWritten, kRefused, kRefused, kRefused, kWritten, kWritten, kRefused, kNotApplicable}},
      // What the bus's SaveDisplay runs in a panel with an emulated display
      // beside its record.
      {"SaveDisplay",
       [&](const fs::path& target) {
         const portio::PortSetup port("trace:" + record_.string());
         const emulator::EmulatedDisplay display;
         const panel::PanelModel model(panel::PanelPort{.opened = "emulator", .display = &display});
         std::optional<WithoutOverrides> asUser;
         if (::geteuid() == 0) asUser.emplace();
         const std::optional<panel::BusError> error =
             panel::SaveDisplayFile(model, QString::fromStdString(target.string()));
         return Ran{!error, error ? error->message.toStdString() : ""};
       },
       {kWritten, kRefused, kRefused, kRefused, kWritten, kWritten, kRefused, kNotApplicable}},
  };
  for (const auto& output : outputs) {
    for (int kind = 0; kind < static_cast<int>(kKinds); ++kind) {
      const Outcome outcome = output.outcomes[static_cast<std::size_t>(kind)];
      if (outcome == kNotApplicable) continue;
      SCOPED_TRACE(std::string(output.name) + " onto " +
                   kKindNames[static_cast<std::size_t>(kind)]);
      const fs::path target = Make(static_cast<Kind>(kind));
      Check(static_cast<Kind>(kind), target, outcome, output.run(target));
    }
  }
}

}  // namespace

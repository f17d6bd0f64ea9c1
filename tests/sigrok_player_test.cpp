// sigrok sessions (.sr) played whatever their sample width and chunks, and
// refused saying why when they cannot be.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "emulator/emulated_display.h"
#include "replay/recording.h"
#include "replay/replay_error.h"
#include "replay/signal_names.h"
#include "tests/support/refusal.h"
#include "tests/support/sigrok_session.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::RefusalOf;
using test_support::TempDirTest;

// A sigrok session of our signals: probe n is bit n - 1 of a sample.
std::string OurSessionMetadata(int unitsize = 1) {
  return test_support::SessionMetadata({"STROBE_SDATA", "D0", "D1", "D2", "AUTOFD_CLK"}, unitsize);
}

// A zip holds one name once as libzip writes it: a second logic-1-2 is
// written under this name of the same length, then renamed in the file.
constexpr const char* kSecondChunkTwo = "logic-1-#";

void NameSecondChunkTwo(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  for (auto at = bytes.find(kSecondChunkTwo); at != std::string::npos;
       at = bytes.find(kSecondChunkTwo, at)) {
    bytes.replace(at, std::strlen(kSecondChunkTwo), "logic-1-2");
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(TempDirTest, SigrokSessionsThatCannotBePlayedAreRefusedSayingWhy) {
  const std::string samples = std::string("\x00\x10\x04\x14", 4);
  const struct {
    const char* name;
    test_support::SessionFiles files;  // none: a text file
    std::string map;
    std::string message;  // after the file's path
  } cases[] = {
      {"not a zip", {}, "", ": is not a zip file, so not a sigrok session (.sr), which is one"},
      {"no metadata",
       {{"version", "2"}, {"logic-1-1", samples}},
       "",
       ": is a zip file but not a sigrok session: it has no metadata file"},
      {"no capture file",
       {{"version", "2"}, {"metadata", "[global]\nsigrok version=0.5.2\n"}},
       "",
       ": has no logic data: its metadata names no capture file"},
      {"no chunk",
       {{"version", "2"}, {"metadata", OurSessionMetadata()}},
       "",
       ": has no logic data: its metadata names the capture file `logic-1`, but the zip holds "
       "neither `logic-1-1` nor `logic-1`"},
      {"an empty capture file",
       {{"version", "2"},
        {"metadata", "[device 1]\ncapturefile=\nprobe1=STROBE_SDATA\nprobe2=AUTOFD_CLK\n"},
        {"logic-1-1", samples}},
       "",
       ": has no logic data: the capture file that its metadata names is empty (`capturefile=`)"},
      {"a gap between chunks",
       {{"version", "2"},
        {"metadata", OurSessionMetadata()},
        {"logic-1-1", samples},
        {"logic-1-3", samples}},
       "",
       ": is damaged: it holds `logic-1-3` but not `logic-1-2`, so its samples have a gap"},
      {"a chunk twice",
       {{"version", "2"},
        {"metadata", OurSessionMetadata()},
        {"logic-1-1", samples},
        {"logic-1-2", samples},
        {kSecondChunkTwo, samples}},
       "",
       ": is damaged: it holds `logic-1-2` 2 times"},
      {"a chunk number with a leading zero",
       {{"version", "2"},
        {"metadata", OurSessionMetadata()},
        {"logic-1-1", samples},
        {"logic-1-02", samples}},
       "",
       ": is damaged: it holds `logic-1-02`, which is no chunk's name (chunks are numbered 1, 2, "
       "3 ...), so its samples would be left out"},
      {"a chunk number too large to be one",
       {{"version", "2"},
        {"metadata", OurSessionMetadata()},
        {"logic-1-1", samples},
        {"logic-1-99999999999999999999", samples}},
       "",
       ": is damaged: it holds `logic-1-99999999999999999999`, which is no chunk's name"},
      {"unit size over 8",
       {{"version", "2"}, {"metadata", OurSessionMetadata(9)}, {"logic-1-1", samples}},
       "",
       ": its samples are 9 bytes wide (unitsize); more than 8 bytes (64 channels) cannot be "
       "read"},
      {"a channel missing",
       {{"version", "2"},
        {"metadata", test_support::SessionMetadata({"STROBE_SDATA", "D0"})},
        {"logic-1-1", samples}},
       "",
       ": the capture has no signal named AUTOFD_CLK for pin 14 (the clock); it has STROBE_SDATA "
       "and D0. Say which signal carries which line with a pin map"},
      {"a mapped channel missing",
       {{"version", "2"}, {"metadata", OurSessionMetadata()}, {"logic-1-1", samples}},
       "SDA=pin1,CLK=pin14",
       ": the capture has no signal named SDA for pin 1 (the serial data) and CLK for pin 14 (the "
       "clock); it has STROBE_SDATA, D0, D1, D2 and AUTOFD_CLK"},
      {"a cut chunk",
       {{"version", "2"},
        {"metadata", OurSessionMetadata(2)},
        {"logic-1-1", samples},
        {"logic-1-2", "\x01\x02\x03"}},
       "",
       ": logic-1-2 is cut: it ends 1 bytes into a sample of 2 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".sr");
    if (c.files.empty()) {
      std::ofstream(path) << "0x378 0xfe\n";
    } else {
      test_support::WriteZip(path, c.files);
      NameSecondChunkTwo(path);
    }
    std::optional<replay::SignalNames> map;
    if (!c.map.empty()) map = replay::ParsePinMap(c.map);
    emulator::EmulatedDisplay display;
    EXPECT_THAT(
        RefusalOf<replay::ReplayError>([&] { replay::PlayRecording(path.string(), map, display); }),
        testing::StartsWith(path.string() + c.message));
  }
}

TEST_F(TempDirTest, ASigrokSessionPlaysWhateverItsUnitSizeAndChunks) {
  // The command 0x40 bit by bit, a byte a sample: bit 0 SDATA, 1 D0, 2 D1,
  // 3 D2, 4 CLK.
  std::string bytes;
  for (int bit = 7; bit >= 0; --bit) {
    const char data = ((0x40 >> bit) & 1) != 0 ? '\x01' : '\x00';
    bytes += static_cast<char>(data | 0x0C);
    bytes += static_cast<char>(data | 0x1C);
  }
  std::string wide;  // the same in samples of three bytes
  for (const char c : bytes) wide += std::string{c, '\x00', '\x00'};
  const struct {
    const char* name;
    test_support::SessionFiles files;
  } cases[] = {
      {"one chunk", {{"metadata", OurSessionMetadata()}, {"logic-1-1", bytes}}},
      {"the older one file", {{"metadata", OurSessionMetadata()}, {"logic-1", bytes}}},
      {"three bytes a sample in three chunks",
       {{"metadata", OurSessionMetadata(3)},
        {"logic-1-1", wide.substr(0, 9)},
        {"logic-1-2", wide.substr(9, 21)},
        {"logic-1-3", wide.substr(30)}}},
      {"chunks kept out of order, played by their numbers",
       {{"metadata", OurSessionMetadata()},
        {"logic-1-2", bytes.substr(5)},
        {"logic-1-1", bytes.substr(0, 5)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "capture.sr";
    test_support::WriteZip(path, c.files);
    emulator::EmulatedDisplay display;
    replay::PlayRecording(path.string(), std::nullopt, display);
    EXPECT_EQ(display.Wire().Counters().commandBytes, 1U);
    EXPECT_EQ(display.Controller().Bank(), 0);
    EXPECT_EQ(emulator::Describe(display.Log().FromNewest(0)), "command 0x40 bank 0");
  }
}

// A session's samples have the time their sample rate gives them: the last
// change of the command above is its 16th sample; without a rate, no time.
TEST_F(TempDirTest, ASigrokSessionsTimeIsItsSamplesAtItsRate) {
  std::string bytes;
  for (int bit = 7; bit >= 0; --bit) {
    const char data = ((0x40 >> bit) & 1) != 0 ? '\x01' : '\x00';
    bytes += static_cast<char>(data | 0x0C);
    bytes += static_cast<char>(data | 0x1C);
  }
  const struct {
    const char* rate;  // as the metadata gives it; null for none
    std::optional<double> last;
  } cases[] = {
      {"1 MHz", 15e-6},     {"500 kHz", 30e-6},     {"2 GHz", 7.5e-9},
      {"24 Hz", 15.0 / 24}, {"fast", std::nullopt}, {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate != nullptr ? c.rate : "no rate");
    std::string metadata = OurSessionMetadata();
    const std::string given = "samplerate=1 MHz\n";
    metadata.replace(metadata.find(given), given.size(),
                     c.rate != nullptr ? std::string("samplerate=") + c.rate + "\n" : "");
    const fs::path path = dir / "capture.sr";
    test_support::WriteZip(path, {{"metadata", metadata}, {"logic-1-1", bytes}});
    emulator::EmulatedDisplay display;
    replay::PlayRecording(path.string(), std::nullopt, display);
    ASSERT_EQ(display.RecordedTime().has_value(), c.last.has_value());
    if (c.last) {
      EXPECT_NEAR(*display.RecordedTime(), *c.last, *c.last * 1e-9);
    }
  }
}

}  // namespace

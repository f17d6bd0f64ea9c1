// A timeline of the frames a replay showed, each shown again from the
// checkpoint before it.

#include "replay/timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "replay/recording.h"
#include "tests/support/recorded_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::RecordedRunTest;

TEST_F(RecordedRunTest, ATimelineShowsEveryFrameAgainFromItsCheckpoints) {
  const fs::path session = Session();
  const auto captured = FolderContents(CapturedFrames());
  for (const fs::path& file : {Trace(), OurVcd(), session}) {
    SCOPED_TRACE(file.filename().string());
    // Checkpoints every few kilobytes, so that frames are shown again from
    // the middle of the file, of a VCD's time step and of a session's chunk.
    constexpr std::uint64_t kEvery = 3000;
    emulator::EmulatedDisplay display;
    replay::Timeline timeline(file.string(), std::nullopt, display, kEvery);
    const std::unique_ptr<replay::Player> player =
        replay::OpenRecording(file.string(), std::nullopt, display);
    timeline.PartPlayed(*player);
    while (player->Play(kEvery)) timeline.PartPlayed(*player);
    timeline.Finish();
    ASSERT_EQ(timeline.Frames(), static_cast<int>(captured.size()));
    EXPECT_EQ(timeline.LastShownFrame(), timeline.Frames() - 1);
    EXPECT_EQ(timeline.At(timeline.Frames()).glass, replay::Glass::kInReset);
    // Backwards and forwards, each frame as the capture wrote it.
    std::vector<int> order;
    for (int number = timeline.Frames(); number >= 1; --number) order.push_back(number);
    for (int number = 2; number <= timeline.Frames(); number += 2) order.push_back(number);
    for (const int number : order) {
      SCOPED_TRACE(number);
      timeline.Show(number);
      EXPECT_EQ(display.Generation(), timeline.At(number).write);
      EXPECT_EQ(emulator::EncodeDotsPng(display.Controller().Shown()),
                captured[static_cast<std::size_t>(number - 1)].second);
      EXPECT_EQ(replay::GlassOf(display.Controller()), timeline.At(number).glass);
    }
    // All of them in one pass, as a GIF takes them, each as the capture wrote it.
    const std::vector<emulator::TimedDots> pictures = timeline.Pictures();
    ASSERT_EQ(pictures.size(), captured.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(emulator::EncodeDotsPng(pictures[i].dots), captured[i].second);
      EXPECT_EQ(pictures[i].time, timeline.At(static_cast<int>(i) + 1).time);
    }
    EXPECT_EQ(display.Generation(), timeline.At(timeline.Frames()).write);
  }
}

}  // namespace

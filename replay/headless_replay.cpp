#include "replay/headless_replay.h"

#include <chrono>
#include <memory>
#include <utility>

#include "emulator/dots_gif.h"
#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "emulator/frame_folder.h"
#include "parport/abbreviated.h"
#include "replay/recording.h"
#include "replay/replay_error.h"
#include "replay/shown_frames.h"

namespace replay {
namespace {

constexpr const char* kWho = "lcdpanel: ";

}  // namespace

int ReplayHeadless(const std::string& path, const std::optional<SignalNames>& signalNames,
                   const HeadlessOutputs& outputs, std::ostream& log, std::ostream& messages,
                   std::optional<std::chrono::milliseconds> progressAfter) {
  std::unique_ptr<emulator::FrameFolder> folder;
  if (!outputs.frames.empty()) {
    try {
      folder = std::make_unique<emulator::FrameFolder>(outputs.frames);
    } catch (const emulator::FrameFolderError& e) {
      messages << kWho << "--frames " << e.what() << '\n';
      return 1;
    }
  }
  emulator::EmulatedDisplay display;
  const bool json = outputs.log == LogForm::kJson;
  const auto describe = [&](const emulator::LogEntry& entry) {
    return json ? JsonLine(entry) : emulator::Describe(entry, outputs.charset);
  };
  // A frame is found before the entry that made it is closed: its line
  // follows that entry's.
  std::string framesLines;
  // An entry is described only where its line is written: not for --quiet,
  // nor once the log's reader has gone.
  const auto writeEntry = [&](const emulator::LogEntry& entry) {
    if (outputs.log == LogForm::kQuiet || !log) return;
    log << describe(entry) << '\n';
    if (!framesLines.empty()) log << framesLines;
    framesLines.clear();
  };
  display.OnLogEntryClosed(writeEntry);
  std::string frameFailure;
  std::vector<emulator::TimedDots> animation;
  ShownFrames frames(display, [&](const Frame& frame, const emulator::ShownDots& dots) {
    if (json && log) framesLines += JsonLine(frame) + '\n';
    if (!outputs.gif.empty()) animation.push_back({dots, frame.time});
    if (folder && frameFailure.empty()) folder->Write(emulator::EncodeDotsPng(dots), &frameFailure);
  });
  const auto started = std::chrono::steady_clock::now();
  int shownPercent = -1;
  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    if (total == 0 || !progressAfter) return;
    if (shownPercent < 0 && std::chrono::steady_clock::now() - started < *progressAfter) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shownPercent) return;
    shownPercent = percent;
    messages << '\r' << kWho << "replaying " << path << ": " << percent << '%' << std::flush;
  };
  auto endProgress = [&] {
    if (shownPercent >= 0) messages << '\n';
  };
  auto flushLog = [&] {
    if (display.Log().Size() > 0) writeEntry(display.Log().FromNewest(0));
    log.flush();
  };
  try {
    const std::unique_ptr<Player> player = OpenRecording(path, signalNames, display);
    for (const std::string& note : player->Notes()) messages << kWho << "note: " << note << '\n';
    // A frame that cannot be written stops the replay.
    PlayRecording(*player, [&](std::uint64_t done, std::uint64_t total) {
      progress(done, total);
      return frameFailure.empty();
    });
  } catch (const ReplayError& e) {
    flushLog();
    endProgress();
    messages << kWho << e.what() << '\n';
    return 1;
  }
  if (frameFailure.empty()) frames.Finish();
  flushLog();
  if (!framesLines.empty() && log) log << framesLines;
  endProgress();
  if (!frameFailure.empty()) {
    messages << kWho << "--frames " << outputs.frames << ": " << frameFailure
             << "; the replay stops here.\n";
    return 1;
  }
  if (outputs.log != LogForm::kQuiet) {
    log << (json ? JsonEnd(frames.Summary()) : frames.Summary()) << '\n';
    log.flush();
  }
  // Each picture replaces its file whole, or leaves what was there.
  for (const auto& [dots, out] : {std::pair{frames.LastShown(), outputs.png},
                                  std::pair{display.Controller().Shown(), outputs.pngEnd}}) {
    if (out.empty()) continue;
    if (const std::string error = emulator::SaveDotsPng(dots, out); !error.empty()) {
      messages << kWho << error << '\n';
      return 1;
    }
  }
  if (!outputs.gif.empty()) {
    if (animation.empty()) {
      messages << kWho << "--gif " << parport::Abbreviated(outputs.gif)
               << ": the recording shows no frame, so there is no GIF to write.\n";
      return 1;
    }
    if (const std::string error = emulator::SaveDotsGif(animation, outputs.zoom, outputs.gif);
        !error.empty()) {
      messages << kWho << error << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace replay

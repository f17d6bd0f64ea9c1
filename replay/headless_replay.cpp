#include "replay/headless_replay.h"

#include <chrono>
#include <stdexcept>

#include "emulator/emulated_display.h"
#include "replay/dots_image.h"
#include "replay/recording.h"
#include "replay/replay_error.h"

namespace replay {
namespace {

constexpr const char* kWho = "lcdpanel: ";
constexpr std::chrono::seconds kQuietFor{1};

}  // namespace

int ReplayHeadless(const std::string& path, const std::optional<PinMap>& signalNames,
                   const std::string& pngOut, std::ostream& log, std::ostream& messages) {
  emulator::EmulatedDisplay display;
  display.OnLogEntryClosed(
      [&log](const emulator::LogEntry& entry) { log << emulator::Describe(entry) << '\n'; });
  const auto started = std::chrono::steady_clock::now();
  int shownPercent = -1;
  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    if (total == 0) return;
    if (shownPercent < 0 && std::chrono::steady_clock::now() - started < kQuietFor) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shownPercent) return;
    shownPercent = percent;
    messages << '\r' << kWho << "replaying " << path << ": " << percent << '%' << std::flush;
  };
  auto endProgress = [&] {
    if (shownPercent >= 0) messages << '\n';
  };
  auto flushLog = [&] {
    if (display.Log().Size() > 0) log << emulator::Describe(display.Log().FromNewest(0)) << '\n';
    log.flush();
  };
  try {
    const std::unique_ptr<Player> player = OpenRecording(path, signalNames, display);
    for (const std::string& note : player->Notes()) messages << kWho << "note: " << note << '\n';
    constexpr std::size_t kPart = std::size_t{1} << 20;
    while (player->Play(kPart)) progress(player->BytesDone(), player->BytesTotal());
    progress(player->BytesDone(), player->BytesTotal());
  } catch (const ReplayError& e) {
    flushLog();
    endProgress();
    messages << kWho << e.what() << '\n';
    return 1;
  }
  flushLog();
  endProgress();
  if (pngOut.empty()) return 0;
  try {
    SaveDotsPng(display.Controller(), pngOut);
  } catch (const std::runtime_error& e) {
    messages << kWho << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace replay

#pragma once

#include <memory>
#include <string_view>

#include "replay/recording.h"

namespace replay {

// Plays a trace file, one port write per line ("0x378 0xfe"), write by write.
// A line "# t=0.500213" gives the time of the writes after it, in seconds; a
// trace with none has no time. Traces appended to one file each start again
// from 0: the times of a later one follow the end of the one before.
class TracePlayer final : public TextPlayer {
 public:
  // reader reads source.
  TracePlayer(std::unique_ptr<ByteSource> source, TextReader reader,
              emulator::EmulatedDisplay& display)
      : TextPlayer(Format::kTrace, std::move(source), std::move(reader), display) {}

  static constexpr std::string_view kTimeMark = "# t=";

  bool Play(std::size_t bytes) override;
  [[nodiscard]] PlayerPosition Position() const override;
  void Resume(const PlayerPosition& position) override;

 private:
  void Comment(std::string_view line);

  double runStart_ = 0;  // where the times of this run of the file start
  double last_ = 0;      // the last time read
};

}  // namespace replay

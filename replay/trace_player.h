#pragma once

#include <memory>

#include "replay/recording.h"

namespace replay {

// Plays a trace file, one port write per line ("0x378 0xfe"), write by write.
class TracePlayer final : public TextPlayer {
 public:
  // reader reads source.
  TracePlayer(std::unique_ptr<ByteSource> source, TextReader reader,
              emulator::EmulatedDisplay& display)
      : TextPlayer(Format::kTrace, std::move(source), std::move(reader), display) {}

  bool Play(std::size_t bytes) override;
  [[nodiscard]] PlayerPosition Position() const override { return PositionWith({}); }
  void Resume(const PlayerPosition& position) override { MoveTo(position); }
};

}  // namespace replay

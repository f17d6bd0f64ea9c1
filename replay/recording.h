#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulated_display.h"
#include "replay/byte_source.h"
#include "replay/signal_names.h"
#include "replay/text_reader.h"

namespace replay {

enum class Format : std::uint8_t {
  kTrace,   // one port write per line, "0x378 0xfe"
  kVcd,     // pin levels over time, ours or another tool's
  kSigrok,  // a sigrok session (.sr), as PulseView and sigrok-cli save captures
};

// Where a player stood between two parts of the file, for a fresh player of
// the same file to go on from there: how far into the file, the line there,
// and what the player had read before that it still needs.
struct PlayerPosition {
  std::uint64_t offset = 0;
  std::uint64_t line = 1;
  std::string state;
};

// A recording being played into an emulated display, a part at a time, so
// that a window can show progress between parts. Reads the file front to
// back through a buffer of fixed size.
class Player {
 public:
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  virtual ~Player() = default;

  // Plays about bytes more of the file; false once all of it has been
  // played, or once the display has been given the write set by StopAt.
  // Throws ReplayError where the file is not what it should be.
  virtual bool Play(std::size_t bytes) = 0;

  // Where the player stands now, between two parts.
  [[nodiscard]] virtual PlayerPosition Position() const = 0;
  // Goes on from position, where a player of the same file stood; on a
  // player that has played nothing yet. Throws ReplayError when the file
  // cannot be read from there.
  virtual void Resume(const PlayerPosition& position) = 0;

  // Play stops right after the display has been given this many writes (its
  // Generation()), to show the state there.
  void StopAt(std::uint64_t generation) { stopAt_ = generation; }

  [[nodiscard]] Format RecordingFormat() const { return format_; }
  [[nodiscard]] const std::string& Name() const { return name_; }
  // How much of the file has been played, in the file's own units (bytes of
  // text, bytes of samples).
  [[nodiscard]] virtual std::uint64_t BytesDone() const = 0;
  // 0 when the size is not known beforehand.
  [[nodiscard]] virtual std::uint64_t BytesTotal() const = 0;
  // What the user should know about the recording before trusting what it
  // shows, such as lines a capture lacks.
  [[nodiscard]] const std::vector<std::string>& Notes() const { return notes_; }

 protected:
  Player(Format format, std::string name, emulator::EmulatedDisplay& display)
      : format_(format), name_(std::move(name)), display_(display) {}

  // Whether the display has been given the write to stop at.
  [[nodiscard]] bool Reached() const { return display_.Generation() >= stopAt_; }

  Format format_;
  std::string name_;
  emulator::EmulatedDisplay& display_;
  std::vector<std::string> notes_;
  std::uint64_t stopAt_ = std::numeric_limits<std::uint64_t>::max();
};

// A player of a text file: a trace or a VCD file.
class TextPlayer : public Player {
 public:
  [[nodiscard]] std::uint64_t BytesDone() const override { return reader_.BytesRead(); }
  [[nodiscard]] std::uint64_t BytesTotal() const override { return source_->Size(); }

 protected:
  // reader reads source.
  TextPlayer(Format format, std::unique_ptr<ByteSource> source, TextReader reader,
             emulator::EmulatedDisplay& display)
      : Player(format, source->Name(), display),
        source_(std::move(source)),
        reader_(std::move(reader)) {}

  // The position of the reader, with state.
  [[nodiscard]] PlayerPosition PositionWith(std::string state) const {
    return {reader_.BytesRead(), reader_.LineAhead(), std::move(state)};
  }
  // Moves the reader to position.
  void MoveTo(const PlayerPosition& position) { reader_.Restart(position.offset, position.line); }

  std::unique_ptr<ByteSource> source_;
  TextReader reader_;
};

// Opens a trace, a VCD file or a sigrok session, told apart by what it
// holds, to play into display. A capture's signals are found by the names of
// signalNames, by our own names when it is empty. Throws ReplayError when the
// file cannot be read, is of no such kind, or its header cannot be used.
std::unique_ptr<Player> OpenRecording(std::unique_ptr<ByteSource> source,
                                      const std::optional<SignalNames>& signalNames,
                                      emulator::EmulatedDisplay& display);
std::unique_ptr<Player> OpenRecording(const std::string& path,
                                      const std::optional<SignalNames>& signalNames,
                                      emulator::EmulatedDisplay& display);

// Called between parts of a replay with the bytes played so far and the
// file's size (0 when not known); false stops the replay there.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Plays player to the end of its recording, or until progress stops it, and
// tells progress once more where it ended. Throws ReplayError.
void PlayRecording(Player& player, const Progress& progress = {});
// Plays the whole recording at path into display. Throws ReplayError.
void PlayRecording(const std::string& path, const std::optional<SignalNames>& signalNames,
                   emulator::EmulatedDisplay& display, const Progress& progress = {});

}  // namespace replay

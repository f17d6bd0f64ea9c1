#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulated_display.h"
#include "replay/byte_source.h"
#include "replay/pin_map.h"
#include "replay/text_reader.h"

namespace replay {

enum class Format : std::uint8_t {
  kTrace,  // one port write per line, "0x378 0xfe"
  kVcd,    // pin levels over time, ours or another tool's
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
  // played. Throws ReplayError where the file is not what it should be.
  virtual bool Play(std::size_t bytes) = 0;

  [[nodiscard]] Format RecordingFormat() const { return format_; }
  [[nodiscard]] const std::string& Name() const { return source_->Name(); }
  [[nodiscard]] std::uint64_t BytesDone() const { return reader_.BytesRead(); }
  // 0 when the size is not known beforehand.
  [[nodiscard]] std::uint64_t BytesTotal() const { return source_->Size(); }
  // What the user should know about the recording before trusting what it
  // shows, such as lines a capture lacks.
  [[nodiscard]] const std::vector<std::string>& Notes() const { return notes_; }

 protected:
  // reader reads source.
  Player(Format format, std::unique_ptr<ByteSource> source, TextReader reader,
         emulator::EmulatedDisplay& display)
      : format_(format),
        source_(std::move(source)),
        reader_(std::move(reader)),
        display_(display) {}

  Format format_;
  std::unique_ptr<ByteSource> source_;
  TextReader reader_;
  emulator::EmulatedDisplay& display_;
  std::vector<std::string> notes_;
};

// Opens a trace or a VCD file, told apart by what it holds, to play into
// display. The VCD's signals are found by the names of signalNames, by our
// own names when it is empty. Throws ReplayError when the file cannot be
// read, is of neither kind, or its header cannot be used.
std::unique_ptr<Player> OpenRecording(std::unique_ptr<ByteSource> source,
                                      const std::optional<PinMap>& signalNames,
                                      emulator::EmulatedDisplay& display);
std::unique_ptr<Player> OpenRecording(const std::string& path,
                                      const std::optional<PinMap>& signalNames,
                                      emulator::EmulatedDisplay& display);

// Called between parts of a replay with the bytes played so far and the
// file's size (0 when not known).
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Plays the whole recording at path into display. Throws ReplayError.
void PlayRecording(const std::string& path, const std::optional<PinMap>& signalNames,
                   emulator::EmulatedDisplay& display, const Progress& progress = {});

}  // namespace replay

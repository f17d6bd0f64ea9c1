#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parport/parport.h"
#include "replay/recording.h"

namespace replay {

class ZipArchive;
class ZipEntry;

// Plays a sigrok session (.sr), the zip file that PulseView and sigrok-cli
// save: a "metadata" file names the channels (probe1=D0 ...), the unit size
// and the chunks (capturefile=logic-1), and the chunks logic-1-1,
// logic-1-2, ... hold the samples, unitsize bytes each, least significant
// byte first, bit n-1 the level of probe n. The chunks are unpacked as they
// are played, so memory does not grow with the file. As for a VCD, only the
// order of changes matters: the levels are handed to the display at each
// sample at which one of the connector's lines changed, with its time where
// the metadata gives the sample rate (samplerate=1 MHz).
class SigrokPlayer final : public Player {
 public:
  // The widest sample read: 64 channels.
  static constexpr int kWidestUnit = 8;

  // Reads the zip's directory and metadata from source and finds the
  // channels by the names of signalNames (our own names when empty). Throws
  // ReplayError when the file is not a zip, not a session, or lacks a
  // channel.
  SigrokPlayer(std::unique_ptr<ByteSource> source, const std::optional<SignalNames>& signalNames,
               emulator::EmulatedDisplay& display);
  ~SigrokPlayer() override;

  bool Play(std::size_t bytes) override;
  [[nodiscard]] PlayerPosition Position() const override;
  void Resume(const PlayerPosition& position) override;
  [[nodiscard]] std::uint64_t BytesDone() const override { return done_; }
  [[nodiscard]] std::uint64_t BytesTotal() const override { return total_; }

  // The samples played so far.
  [[nodiscard]] std::uint64_t Samples() const { return done_ / unit_; }

 private:
  struct Chunk {
    std::string name;
    std::uint64_t index;  // in the zip
    std::uint64_t size;
  };

  void ReadMetadata(const std::optional<SignalNames>& signalNames);
  void FindChunks(const std::string& capturefile);
  // Opens chunk number chunk_, if there is one, and skips skip bytes of it.
  void OpenChunk(std::uint64_t skip = 0);
  // Checks that the chunk being played, read bytes of it so far, has ended
  // whole, and opens the next.
  void EndChunk(std::uint64_t read);
  // Plays the whole samples of buffer_ from its start up to end; returns how
  // many bytes it played.
  template <std::size_t kUnit>
  std::size_t PlaySamples(std::size_t end);
  // Hands the levels of value to the display; at is where in buffer_ its
  // sample starts.
  void Feed(std::uint64_t value, std::size_t at);

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<ZipArchive> zip_;
  std::unique_ptr<ZipEntry> entry_;
  std::vector<Chunk> chunks_;
  std::size_t chunk_ = 0;        // the chunk being played
  std::uint64_t chunkDone_ = 0;  // its bytes played
  std::uint64_t done_ = 0;       // the bytes of all chunks played
  std::uint64_t total_ = 0;
  std::size_t unit_ = 1;
  double secondsPerSample_ = 0;  // 0 where the metadata gives no sample rate
  std::uint64_t mask_ = 0;       // the bits of the channels that carry lines
  std::array<std::uint64_t, parport::kPins.size()> lineBits_{};  // the bit of each line
  parport::LineLevels levels_{};
  std::uint64_t last_ = 0;  // the relevant bits of the last sample fed
  bool fedAny_ = false;
  std::vector<unsigned char> buffer_;
  std::size_t held_ = 0;  // bytes in buffer_ not yet played
};

}  // namespace replay

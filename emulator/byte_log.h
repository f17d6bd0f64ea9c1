#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "emulator/controller_model.h"

namespace emulator {

// Where in a run of writes or a recording an event came: after how many
// writes and samples (the display's Generation), and when, where known.
struct LogPlace {
  std::uint64_t write = 0;
  std::optional<double> time{};  // seconds from the start of a recording
};

// One line of the log: a run of equal events folded into one.
struct LogEntry {
  enum class Kind : std::uint8_t { kCommand, kData, kUnselected, kReset, kDroppedBits };
  Kind kind;
  std::uint8_t value = 0;               // the byte, or the number of bits dropped
  CommandSet set = CommandSet::kBasic;  // for a command: the set it was read in
  std::uint64_t count = 1;
  LogPlace first{};  // of the first event of the run
};

// How a log line writes the times sign of a fold: "×", or "x" where the
// terminal's character set is not UTF-8.
enum class Charset : std::uint8_t { kUtf8, kAscii };

// "data 0x00 × 918", "command 0x21 parameter set", "reset", "dropped 3 bits".
[[nodiscard]] std::string Describe(const LogEntry& entry, Charset charset = Charset::kUtf8);
// The word an entry of the kind begins with there: "command", "dropped".
[[nodiscard]] const char* KindName(LogEntry::Kind kind);

// The last events the wire carried, newest first, with repeats folded so that
// a fill of 918 equal bytes takes one line.
class ByteLog {
 public:
  static constexpr std::size_t kCapacity = 64;
  using EntryClosed = std::function<void(const LogEntry&)>;

  void Add(const LogPlace& place, LogEntry::Kind kind, std::uint8_t value,
           CommandSet set = CommandSet::kBasic);

  [[nodiscard]] std::size_t Size() const { return size_; }
  // 0 is the newest entry.
  [[nodiscard]] const LogEntry& FromNewest(std::size_t index) const {
    return entries_[(newest_ + kCapacity - index) % kCapacity];
  }

  // closed is called with each entry once a different one follows it.
  void OnEntryClosed(EntryClosed closed) { closed_ = std::move(closed); }

 private:
  std::array<LogEntry, kCapacity> entries_{};
  std::size_t newest_ = 0;
  std::size_t size_ = 0;
  EntryClosed closed_;
};

}  // namespace emulator

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parport/parport.h"
#include "replay/recording.h"

namespace replay {

// Plays a Value Change Dump: ours, or a logic analyser's capture saved by
// sigrok, PulseView or another tool, whatever its sample rate, identifiers
// and scopes, and whether it lists a value at every sample or only changes.
// The levels at each time are handed to the display when some line of the
// connector changed, with the time, in seconds by the $timescale, where the
// file has real time: all but ours from before it stamped real time, which
// took a step per port write.
class VcdPlayer final : public TextPlayer {
 public:
  // Reads the header, with reader reading source, and finds the signals by
  // the names of signalNames (our own names when empty). Throws ReplayError
  // when the header is broken or the clock or the serial data cannot be found.
  VcdPlayer(std::unique_ptr<ByteSource> source, TextReader reader,
            const std::optional<SignalNames>& signalNames, emulator::EmulatedDisplay& display);

  bool Play(std::size_t bytes) override;
  [[nodiscard]] PlayerPosition Position() const override;
  void Resume(const PlayerPosition& position) override;

  // sigrok-cli 0.7 puts a line such as "META samplerate: 1000000" before the
  // header of the VCD files it writes.
  static constexpr std::string_view kSigrokMeta = "META ";

  // The times read so far at which something was listed: the samples of a
  // capture that lists every sample.
  [[nodiscard]] std::uint64_t Times() const { return times_; }

 private:
  // A value that the file changes: one per identifier, however many $var
  // declarations share it.
  struct Signal {
    int width;
    std::uint64_t declaredOn;  // the line of its first $var
    std::uint16_t lines = 0;   // bit n: it carries connector line n
  };
  struct Declaration {
    std::string name;  // the $var's reference with its bit select, "D0" or "data[3]"
    std::size_t signal;
    std::uint64_t line;
  };

  void ReadHeader();
  void ReadVar();
  void ReadTimescale();
  void ReadComment();
  void SkipToEnd(std::string_view keyword);
  // The words up to the $end of keyword, joined by between; none kept when
  // between is empty.
  std::string WordsToEnd(std::string_view keyword, std::string_view between);
  // Finds the signal of each line by its name in signalNames, and starts the
  // levels from the lines found.
  void Bind(const std::optional<SignalNames>& signalNames);
  // The first declaration named name, the one to carry line; nullptr when
  // there is none. Throws when two signals have that name.
  [[nodiscard]] const Declaration* DeclarationNamed(const std::string& name, int line) const;
  // Lets the signal declared there carry line. Throws when it is wider than
  // one line.
  void Carry(const Declaration& declaration, int line);
  void Body(std::string_view word);
  void Time(std::string_view word);
  void Change(char level, std::string_view id);
  // The signal's index, or -1 when no $var declared the identifier.
  [[nodiscard]] std::int64_t IndexOf(std::string_view id) const;
  // The signal; fails when no $var declared the identifier.
  [[nodiscard]] const Signal& Find(std::string_view id) const;
  // Hands the levels to the display if some line changed since last time.
  void Flush();
  [[nodiscard]] std::string SignalList() const;

  std::vector<Signal> signals_;
  std::vector<Declaration> declarations_;
  // Signals by identifier: most identifiers are one printable character.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  std::array<std::int32_t, 128> shortIds_{};
  std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> longIds_;

  parport::LineLevels levels_{};  // what the file says now
  parport::LineLevels fed_{};     // what the display was last given
  bool changed_ = false;
  bool timeSeen_ = false;
  std::uint64_t time_ = 0;
  std::uint64_t times_ = 0;
  std::string dumpSection_;       // the $dump... keyword whose $end is still to come
  double secondsPerStep_ = 1e-9;  // VCD's default timescale is 1 ns
  bool realTime_ = true;
};

}  // namespace replay

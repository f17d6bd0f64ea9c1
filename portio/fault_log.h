#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace portio {

// Passes reports of lost writes on to a log, at most one line per interval,
// so that a port that fails and recovers over and over cannot flood it.
// Reports that come sooner are folded: the next line says how many were, and
// Finish tells those still held back, with the latest of them.
class FaultLog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Print = std::function<void(const std::string& line)>;

  explicit FaultLog(Print print, Clock clock = std::chrono::steady_clock::now,
                    std::chrono::milliseconds interval = std::chrono::seconds(1));

  void Report(const std::string& message);
  void Finish();

 private:
  Print print_;
  Clock clock_;
  std::chrono::milliseconds interval_;
  std::optional<std::chrono::steady_clock::time_point> lastLine_;
  std::uint64_t folded_ = 0;
  std::string latest_;  // of the folded reports
};

}  // namespace portio

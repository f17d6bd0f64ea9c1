#pragma once

// The times in records: a clock that stands still, and a VCD without them.

#include <algorithm>
#include <chrono>
#include <string>

#include "portio/record_backend.h"

namespace test_support {

// A record's clock that never moves, for files that can be compared byte for
// byte: each operation is stamped at the end of the one before, so that write
// number n is at n microseconds.
inline portio::RecordBackend::Timing StoppedClock() {
  return {.now = [] { return portio::RecordBackend::Clock::time_point{}; }};
}

// A record's clock that moves only when told to.
class HandClock {
 public:
  [[nodiscard]] portio::RecordBackend::Timing Timing(std::chrono::nanoseconds pace = {}) {
    return {.pace = pace, .now = [this] { return now_; }};
  }
  void Advance(std::chrono::nanoseconds by) { now_ += by; }

 private:
  portio::RecordBackend::Clock::time_point now_{};
};

// The text of a VCD without its time steps: the changes in their order, as
// two runs of the same writes at other times make them.
inline std::string WithoutSteps(const std::string& text) {
  std::string changes;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (text[at] != '#') changes.append(text, at, end - at);
    at = end;
  }
  return changes;
}

}  // namespace test_support

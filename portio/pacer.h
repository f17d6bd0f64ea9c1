#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>

namespace portio {

// Asks that the operation in progress end early: a back end waiting out its
// pace drops the operation's remaining writes, up to its end, so that an exit
// signal need not wait for an operation that takes minutes at a long pace. The
// end of the run still writes LinesOff. Async-signal-safe: an exit signal's
// handler calls it.
void RequestStop() noexcept;

// How many stops have been asked for in this process.
std::sig_atomic_t StopRequests() noexcept;

// Keeps port writes at least a pace apart: the write that comes sooner waits.
// A long wait sleeps, in slices short enough that a stop is noticed at once;
// its last part, and a wait as short as a microsecond, far below what the
// scheduler can sleep, spin.
class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Sleep = std::function<void(std::chrono::nanoseconds)>;

  explicit Pacer(std::chrono::nanoseconds pace,
                 std::function<Clock::time_point()> now = &Clock::now, Sleep sleep = {});

  // Returns true once the last write is at least the pace ago; the write that
  // follows counts from then. Returns false when a stop was asked for during
  // this operation: the write is dropped, as is every later one up to the end
  // of the operation.
  [[nodiscard]] bool BeforeWrite();

  // The operation has ended: the next one goes out whole again.
  void EndOfOperation();

 private:
  std::chrono::nanoseconds pace_;
  std::function<Clock::time_point()> now_;
  Sleep sleep_;
  std::optional<Clock::time_point> last_;
  std::sig_atomic_t seenStops_;  // StopRequests() at the start of this operation
  bool stopped_ = false;
};

}  // namespace portio

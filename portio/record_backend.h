#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "portio/port_backend.h"
#include "portio/record_file.h"

namespace portio {

// What every back end that records the writes into a file (trace, vcd) does
// alike: it holds the entries of one operation and hands them to the kernel
// together, in one write(2), at the operation's end, so that a process killed
// at any moment leaves a file of whole operations, less at most the one in
// progress; a caller that never ends an operation still gets its entries to
// the file once enough are held. Each operation's first write is stamped with
// the time since the record opened, and the writes within it follow one pace
// apart, never earlier than the end of the operation before: stamps never go
// back and no two writes share one. A write that fails stops the record and is
// told once, with how many of the run's writes the file keeps. Close completes
// the file, once; a derived back end's destructor calls it, while its
// Closing can still run.
class RecordBackend : public PortBackend {
 public:
  using Clock = std::chrono::steady_clock;

  // How a record stamps its writes: the pace of the writes within an
  // operation (the slowest pace= of the setting; 1 µs at least, in whole
  // microseconds) and the clock it reads at each operation's start.
  struct Timing {
    std::chrono::nanoseconds pace{0};
    std::function<Clock::time_point()> now = &Clock::now;
  };

  ~RecordBackend() override;

  // The pace, in microseconds, at which writes within an operation are
  // stamped: pace in whole microseconds, rounded up, 1 at least.
  [[nodiscard]] static std::uint64_t StampPace(std::chrono::nanoseconds pace);

  void Write(std::uint16_t port, std::uint8_t value) final;
  void EndOfOperation() final {
    operationEnded_ = true;
    Flush();
  }
  std::vector<std::string> Close() final;

 protected:
  // Records into file, which has started; start, what the file begins with
  // (a header), is handed to it at once, so that every file the program
  // leaves can be read. whole finds the whole entries of what the file took.
  RecordBackend(RecordFile file, std::string_view start, RecordFile::WholeEntries whole,
                Timing timing);

  // Holds what marks the start of an operation, whose first write is write,
  // before that write's entries.
  virtual void OperationStarts(std::uint64_t /*write*/) {}
  // Holds the entries of the write number write (from 0): written into Room,
  // then kept with Keep.
  virtual void Record(std::uint64_t write, std::uint16_t port, std::uint8_t value) = 0;
  // Holds what the file ends with after the run's writes, of writes in all.
  virtual void Closing(std::uint64_t /*writes*/) {}
  // How many of the run's writes, of writes so far, are in the file when it
  // took what comes before lost in what was held.
  [[nodiscard]] virtual std::uint64_t WritesKept(std::string_view lost,
                                                 std::uint64_t writes) const = 0;

  // The stamp of write, of the operation in progress or just ended, in
  // microseconds since the record opened.
  [[nodiscard]] std::uint64_t StampOf(std::uint64_t write) const {
    return operationStamp_ + (write - operationWrite_) * paceUs_;
  }
  // The write of the operation in progress that started it.
  [[nodiscard]] std::uint64_t OperationWrite() const { return operationWrite_; }
  [[nodiscard]] std::uint64_t PaceUs() const { return paceUs_; }

  // Where the next size bytes of entries go, after those held.
  char* Room(std::size_t size) {
    if (buffer_.size() - used_ < size) Grow(size);
    return buffer_.data() + used_;
  }
  // Holds the size bytes written at Room.
  void Keep(std::size_t size) { used_ += size; }
  // Holds entries.
  void Keep(std::string_view entries);

 private:
  void Grow(std::size_t size);
  void Flush();
  void StartOperation();

  RecordFile file_;
  RecordFile::WholeEntries whole_;
  std::string buffer_;  // its first used_ bytes are the entries held
  std::size_t used_ = 0;
  std::uint64_t writes_ = 0;
  std::uint64_t keptWrites_ = 0;  // of a record that stopped
  bool closed_ = false;
  std::function<Clock::time_point()> now_;
  Clock::time_point opened_;
  std::uint64_t paceUs_;
  bool operationEnded_ = true;  // the next write starts an operation
  std::uint64_t operationWrite_ = 0;
  std::uint64_t operationStamp_ = 0;
};

}  // namespace portio

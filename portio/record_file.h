#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/whole_file.h"
#include "fileio/write_all.h"

namespace portio {

// The file a recording back end writes to.
//
// Opening changes nothing that a refused start would leave behind: a file
// that did not exist is created, but removed again unless the record starts,
// and a file to be replaced is emptied only when it starts. A FIFO must have
// its reader already.
//
// A write that fails stops the record for the rest of the run, even if space
// comes back later: the file is cut back to the end of its last whole entry
// and nothing more is written to it. A record with a hole in it would read as
// a whole one; a cut one is plainly short.
//
// While it is open, no file written whole (a picture the run saves) may
// replace it.
class RecordFile {
 public:
  enum class Mode { kAppend, kReplace };

  // What it writes with: write(2), unless a test stands in for it.
  using WriteCall = fileio::WriteCall;
  // How many bytes at the start of a piece of the record make whole entries.
  using WholeEntries = std::size_t (*)(std::string_view piece);

  // Opens path. who names the back end in messages ("trace:/tmp/run.txt").
  // Throws PortError naming the path, the reason and the fix.
  RecordFile(const std::string& who, std::string path, Mode mode, WriteCall write = {});
  // Opens path and starts the record at once.
  static RecordFile Started(const std::string& who, std::string path, Mode mode);
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&&) = delete;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  // Closes the file; one that was created here and never started is removed.
  ~RecordFile();

  [[nodiscard]] bool SameFileAs(const RecordFile& other) const;
  // Whether path leads to this file.
  [[nodiscard]] bool SameFileAs(const std::string& path) const;
  [[nodiscard]] const std::string& Who() const { return who_; }

  // The start is not refused: a file to be replaced is emptied.
  void Start();

  // Appends bytes, which are whole entries. Returns how many of them the
  // file keeps: all, or after a failed write those up to the last whole entry
  // that reached the file, which is cut back there; the record has then
  // stopped, and later calls write nothing and return 0.
  std::size_t Append(std::string_view bytes, WholeEntries wholeEntries);
  [[nodiscard]] bool Stopped() const { return error_ != 0; }

  // Tells that the record stopped, keeping the run's first keptWrites writes.
  void ReportStopped(std::uint64_t keptWrites) const;
  // Closes the file after the run's last write, of writes in all: what
  // PortBackend::Close returns for this record, a sentence on what it lacks
  // when it stopped, none when it is whole.
  std::vector<std::string> Finish(std::uint64_t keptWrites, std::uint64_t writes);

  void Close();

 private:
  std::string who_;
  std::string path_;
  Mode mode_;
  WriteCall write_;
  int fd_ = -1;
  bool created_ = false;
  bool started_ = false;
  int error_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool pipe_ = false;  // a FIFO: what went in cannot be cut back, nor its reading known
  std::optional<fileio::HeldFile> held_;
};

}  // namespace portio

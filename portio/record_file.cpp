#include "portio/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fileio/write_all.h"
#include "portio/fault_reports.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"

namespace portio {
namespace {

bool IsFifo(const std::string& path) {
  struct stat node {};
  return ::stat(path.c_str(), &node) == 0 && S_ISFIFO(node.st_mode);
}

}  // namespace

RecordFile::RecordFile(const std::string& who, std::string path, Mode mode, WriteCall write)
    : who_(Abbreviated(who)),
      path_(std::move(path)),
      mode_(mode),
      write_(write ? std::move(write) : WriteCall(fileio::SystemWrite)) {
  // Without O_NONBLOCK a FIFO that nobody reads would hold the start forever.
  const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | (mode == Mode::kAppend ? O_APPEND : 0);
  fd_ = ::open(path_.c_str(), flags);
  if (fd_ < 0 && errno == ENOENT) {
    fd_ = ::open(path_.c_str(), flags | O_CREAT | O_EXCL, 0666);
    created_ = fd_ >= 0;
  }
  const std::string shown = Abbreviated(path_);
  const std::string action = mode == Mode::kAppend ? " for appending: " : " for writing: ";
  if (fd_ < 0) {
    const int error = errno;
    if (error == ENXIO && IsFifo(path_)) {
      throw PortError("cannot open " + shown + action +
                      "it is a FIFO that nobody reads. Start the program that reads it first, "
                      "then lcdpanel.");
    }
    throw PortError("cannot open " + shown + action + std::strerror(error) +
                    ". Give a file in a folder that exists and that you may write to.");
  }
  // Writes wait for a slow reader, as to any file.
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  struct stat node {};
  if (::fstat(fd_, &node) == 0) {
    device_ = node.st_dev;
    inode_ = node.st_ino;
    pipe_ = S_ISFIFO(node.st_mode);
  }
  held_.emplace(fd_, "this run's record " + who_);
}

RecordFile RecordFile::Started(const std::string& who, std::string path, Mode mode) {
  RecordFile file(who, std::move(path), mode);
  file.Start();
  return file;
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : who_(std::move(other.who_)),
      path_(std::move(other.path_)),
      mode_(other.mode_),
      write_(std::move(other.write_)),
      fd_(std::exchange(other.fd_, -1)),
      created_(std::exchange(other.created_, false)),
      started_(other.started_),
      error_(other.error_),
      device_(other.device_),
      inode_(other.inode_),
      pipe_(other.pipe_),
      held_(std::move(other.held_)) {}

RecordFile::~RecordFile() {
  Close();
  if (created_ && !started_) ::unlink(path_.c_str());
}

bool RecordFile::SameFileAs(const RecordFile& other) const {
  return device_ == other.device_ && inode_ == other.inode_;
}

bool RecordFile::SameFileAs(const std::string& path) const {
  struct stat node {};
  return ::stat(path.c_str(), &node) == 0 && device_ == node.st_dev && inode_ == node.st_ino;
}

void RecordFile::Start() {
  started_ = true;
  struct stat node {};
  if (mode_ == Mode::kReplace && ::fstat(fd_, &node) == 0 && S_ISREG(node.st_mode) &&
      ::ftruncate(fd_, 0) != 0) {
    throw PortError("cannot empty " + Abbreviated(path_) + ": " + std::strerror(errno) +
                    ". Give a file that you may write to.");
  }
}

std::size_t RecordFile::Append(std::string_view bytes, WholeEntries wholeEntries) {
  if (Stopped() || fd_ < 0) return 0;
  const fileio::Written written = fileio::WriteAll(fd_, bytes, write_);
  if (written.error == 0) return written.bytes;
  error_ = written.error;
  const std::size_t landed = written.bytes;
  const std::size_t kept = wholeEntries(bytes.substr(0, landed));
  // After a write the offset is the end of what landed; a pipe has none, and
  // what went into it is gone either way.
  const off_t end = ::lseek(fd_, 0, SEEK_CUR);
  if (kept < landed && end >= 0) {
    [[maybe_unused]] const int cut = ::ftruncate(fd_, end - static_cast<off_t>(landed - kept));
  }
  return kept;
}

void RecordFile::ReportStopped(std::uint64_t keptWrites) const {
  // A pipe cannot be cut back, and what its reader took of what was in it when
  // it went away is not known here.
  const std::string kept =
      pipe_ ? "the first " + std::to_string(keptWrites) +
                  " writes of this run went into the FIFO, of which its reader may have taken "
                  "fewer; it gets no more."
            : "the file keeps the first " + std::to_string(keptWrites) +
                  " writes of this run, cut after the last whole one, and gets no more.";
  ReportWriteFault(who_ + ": writing the file failed: " + std::strerror(error_) +
                   ". The record stops here: " + kept);
}

std::vector<std::string> RecordFile::Finish(std::uint64_t keptWrites, std::uint64_t writes) {
  Close();
  if (!Stopped()) return {};
  return {who_ + " is incomplete: it lacks " + (pipe_ ? "at least " : "") + "the last " +
          std::to_string(writes - keptWrites) + " of the run's " + std::to_string(writes) +
          " writes (" + std::strerror(error_) + ")."};
}

void RecordFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace portio

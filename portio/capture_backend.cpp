#include "portio/capture_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "portio/dlportio.h"
#include "portio/port_error.h"

namespace portio {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFix = "Give a folder that you may write to, or one to be created.";

// "0001.png", "0002.png", ...; past 9999 the number grows a digit.
std::string FrameName(int number) {
  char name[24];
  std::snprintf(name, sizeof name, "%04d.png", number);
  return name;
}

bool IsFrameName(std::string_view name) {
  if (name.size() < 8 || !name.ends_with(".png")) return false;
  name.remove_suffix(4);
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string Errno() { return std::strerror(errno); }

// Refuses a folder that cannot be written into or, where it does not exist
// yet, cannot be created; and one that holds frames of an earlier capture,
// which the new frames would overwrite.
void CheckFolder(const std::string& dir) {
  std::error_code error;
  if (fs::exists(dir, error)) {
    if (!fs::is_directory(dir, error)) {
      throw PortError(dir + " is not a folder. " + std::string(kFix));
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
      throw PortError("cannot write into " + dir + ": " + Errno() + ". " + std::string(kFix));
    }
    const auto frames = fs::directory_iterator(dir, error);
    const auto earlier = std::find_if(begin(frames), end(frames), [](const fs::directory_entry& e) {
      return IsFrameName(e.path().filename().string());
    });
    if (earlier != end(frames)) {
      throw PortError(dir + " already holds " + earlier->path().filename().string() +
                      " of an earlier capture. Give an empty or new folder, or move the earlier "
                      "frames away.");
    }
    return;
  }
  // The nearest folder that exists must let the rest be created in it.
  fs::path existing = fs::path(dir).parent_path();
  while (!existing.empty() && !fs::exists(existing, error)) existing = existing.parent_path();
  if (existing.empty()) existing = ".";
  if (!fs::is_directory(existing, error)) {
    throw PortError("cannot create " + dir + ": " + existing.string() + " is not a folder. " +
                    std::string(kFix));
  }
  if (::access(existing.c_str(), W_OK | X_OK) != 0) {
    throw PortError("cannot create " + dir + ": " + existing.string() + ": " + Errno() + ". " +
                    std::string(kFix));
  }
}

// The folder as the file system resolves it, also before it exists, and
// however many separators end it: "/x/s1/" is "/x/s1".
std::string ResolvedFolder(const std::string& dir) {
  std::error_code error;
  fs::path absolute = fs::absolute(dir, error).lexically_normal();
  if (!absolute.has_filename() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();
  }
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return (error ? absolute : resolved).string();
}

}  // namespace

CaptureBackend::CaptureBackend(std::string dir, FrameEncoder encode)
    : dir_(std::move(dir)),
      folder_(ResolvedFolder(dir_)),
      encode_(std::move(encode)),
      checkedGeneration_(display_.Generation()),
      lastDots_(display_.Controller().Shown()) {
  CheckFolder(dir_);
}

void CaptureBackend::EndOfOperation() {
  if (display_.Generation() == checkedGeneration_) return;
  checkedGeneration_ = display_.Generation();
  const emulator::ShownDots dots = display_.Controller().Shown();
  if (dots == lastDots_) return;
  lastDots_ = dots;
  ++frames_;
  // Frames after a gap would make a sequence that hides it: once one is lost
  // the capture ends, and only counts what it lacks.
  if (!failure_.empty()) return;
  if (WriteFrame(dots, &failure_)) return;
  std::string kept = "no frame was written";
  if (written_ == 1) kept = FrameName(1) + " is complete";
  if (written_ > 1) kept = FrameName(1) + " to " + FrameName(written_) + " are complete";
  ReportWriteFailure("capture:" + dir_ + ": " + failure_ + ". The capture stops here; " + kept +
                     ".");
}

std::vector<std::string> CaptureBackend::Close() {
  if (closed_) return {};
  closed_ = true;
  if (failure_.empty()) return {};
  return {"capture:" + dir_ + " is incomplete: it lacks the last " +
          std::to_string(frames_ - written_) + " of the run's " + std::to_string(frames_) +
          " frames (" + failure_ + ")."};
}

bool CaptureBackend::WriteFrame(const emulator::ShownDots& dots, std::string* error) {
  const std::string path = (fs::path(dir_) / FrameName(written_ + 1)).string();
  const std::string bytes = encode_(dots);
  if (bytes.empty()) {
    *error = "cannot encode " + path + " as PNG";
    return false;
  }
  std::error_code created;
  fs::create_directories(dir_, created);
  if (created) {
    *error = "cannot create " + dir_ + ": " + created.message();
    return false;
  }
  // Only a new file: a name that exists now was made by someone else during
  // the run (another capture into the folder, a planted link), and is neither
  // followed nor overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = errno == EEXIST ? path +
                                   " exists already: something else wrote into the folder during "
                                   "the run (another capture?), and it is not overwritten"
                             : "cannot write " + path + ": " + Errno();
    return false;
  }
  int failure = 0;
  std::string_view rest = bytes;
  while (!rest.empty() && failure == 0) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : EIO;
    } else {
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    *error = "cannot write " + path + ": " + std::strerror(failure);
    ::unlink(path.c_str());  // no half frame in the sequence
    return false;
  }
  ++written_;
  return true;
}

}  // namespace portio

#include "emulator/frame_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "fileio/whole_file.h"
#include "fileio/write_all.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFix = "Give a folder that you may write to, or one to be created.";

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
  // No folder can be made where a link leads nowhere.
  if (fs::is_symlink(fs::symlink_status(dir, error)) && !fs::exists(dir, error)) {
    throw FrameFolderError(dir + " is a link to " + fs::read_symlink(dir, error).string() +
                           ", which does not exist. " + std::string(kFix));
  }
  if (fs::exists(dir, error)) {
    if (!fs::is_directory(dir, error)) {
      throw FrameFolderError(dir + " is not a folder. " + std::string(kFix));
    }
    if (const std::string refused = fileio::NewEntryRefused(dir); !refused.empty()) {
      throw FrameFolderError("cannot write into " + dir + ": " + refused + ". " +
                             std::string(kFix));
    }
    const auto frames = fs::directory_iterator(dir, error);
    const auto earlier = std::find_if(begin(frames), end(frames), [](const fs::directory_entry& e) {
      return IsFrameName(e.path().filename().string());
    });
    if (earlier != end(frames)) {
      throw FrameFolderError(dir + " already holds " + earlier->path().filename().string() +
                             " of an earlier capture. Give an empty or new folder, or move the "
                             "earlier frames away.");
    }
    return;
  }
  // The nearest folder that exists must let the rest be created in it.
  fs::path existing = fs::path(dir).parent_path();
  while (!existing.empty() && !fs::exists(existing, error)) existing = existing.parent_path();
  if (existing.empty()) existing = ".";
  if (!fs::is_directory(existing, error)) {
    throw FrameFolderError("cannot create " + dir + ": " + existing.string() +
                           " is not a folder. " + std::string(kFix));
  }
  if (const std::string refused = fileio::NewEntryRefused(existing.string()); !refused.empty()) {
    throw FrameFolderError("cannot create " + dir + ": " + existing.string() + ": " + refused +
                           ". " + std::string(kFix));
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

FrameFolder::FrameFolder(std::string dir) : dir_(std::move(dir)), resolved_(ResolvedFolder(dir_)) {
  CheckFolder(dir_);
}

bool FrameFolder::IsFrameOf(const std::string& dir, const std::string& path) {
  const fs::path file(path);
  return IsFrameName(file.filename().string()) &&
         ResolvedFolder(file.parent_path().empty() ? "." : file.parent_path().string()) ==
             ResolvedFolder(dir);
}

std::string FrameFolder::FrameName(int number) {
  char name[24];
  std::snprintf(name, sizeof name, "%04d.png", number);
  return name;
}

bool FrameFolder::Write(std::string_view png, std::string* error) {
  const std::string path = (fs::path(dir_) / FrameName(written_ + 1)).string();
  if (png.empty()) {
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
  int failure = fileio::WriteAll(fd, png).error;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    *error = "cannot write " + path + ": " + std::strerror(failure);
    ::unlink(path.c_str());  // no half frame in the sequence
    return false;
  }
  ++written_;
  return true;
}

}  // namespace emulator

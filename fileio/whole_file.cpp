#include "fileio/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "fileio/write_all.h"

namespace fileio {
namespace {

// Without O_NONBLOCK a FIFO that nobody reads would hold the write forever.
constexpr int kOpenFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

struct Held {
  std::uint64_t id;
  dev_t device;
  ino_t inode;
  std::string what;
};

std::mutex heldLock;
std::vector<Held> held;
std::uint64_t lastHeldId = 0;

// What holds the file of node; empty when nothing does.
std::string HolderOf(const struct stat& node) {
  const std::lock_guard lock(heldLock);
  const auto found = std::find_if(held.begin(), held.end(), [&node](const Held& h) {
    return h.device == node.st_dev && h.inode == node.st_ino;
  });
  return found != held.end() ? found->what : std::string();
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Why a file of this kind is not written at all; empty when it may be.
std::string RefusedKind(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISBLK(mode)) return "it is a block device (a disk), which is not written over";
  if (S_ISSOCK(mode)) return "it is a socket, which cannot be written as a file";
  return {};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path of the file open as fd, as the kernel resolved it; empty when it
// has none any more.
std::string PathOf(int fd) {
  std::array<char, 4096> buffer{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size() || buffer[0] != '/') return {};
  return {buffer.data(), static_cast<std::size_t>(n)};
}

// Whether path still names the file of node.
bool Names(const std::string& path, const struct stat& node) {
  struct stat now {};
  return !path.empty() && ::lstat(path.c_str(), &now) == 0 && SameFile(now, node);
}

// Writes bytes over the file open as fd from its start, as it is.
int WriteInPlace(int fd, const struct stat& node, std::string_view bytes) {
  if (S_ISREG(node.st_mode) && ::ftruncate(fd, 0) != 0) return errno;
  return WriteAll(fd, bytes).error;
}

// Makes the file of node at path hold bytes through a new file beside it,
// renamed over it, which keeps its mode and group. False where it is not to
// be replaced so, or could not be; true once it was, or once writing the new
// file failed with *error, which leaves the file as it was.
bool Replaced(const std::string& path, const struct stat& node, std::string_view bytes,
              int* error) {
  if (node.st_nlink != 1 || node.st_uid != ::geteuid()) return false;
  std::vector<char> name(path.begin(), path.end());
  const std::string_view suffix = ".XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;  // a folder that takes no new file
  const bool kept = ::fchmod(fd, node.st_mode & 07777) == 0 &&
                    (node.st_gid == ::getegid() || ::fchown(fd, -1, node.st_gid) == 0);
  *error = kept ? WriteAll(fd, bytes).error : 0;
  if (::close(fd) != 0 && *error == 0) *error = errno;
  // Renamed only over the file that was opened, should path lead elsewhere now.
  if (kept && *error == 0 && Names(path, node) && std::rename(name.data(), path.c_str()) == 0) {
    return true;
  }
  ::unlink(name.data());
  return *error != 0;
}

// Opens path as WriteWholeFile writes it: *created when the file is new.
int OpenForWhole(const std::string& path, bool* created) {
  *created = false;
  int fd = ::open(path.c_str(), kOpenFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
  // EEXIST: a dangling link, whose target the kernel creates, or a file
  // that came meanwhile, which is opened as it is.
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kOpenFlags | O_CREAT, 0666);
  *created = fd >= 0;
  return fd;
}

// Why path could not be opened to be written whole, errno being error.
std::string OpenFailure(const std::string& path, int error) {
  struct stat node {};
  if (error == ENXIO && ::stat(path.c_str(), &node) == 0) {
    if (S_ISFIFO(node.st_mode)) {
      return "it is a FIFO that nobody reads; start the program that reads it first";
    }
    if (std::string refused = RefusedKind(node.st_mode); !refused.empty()) return refused;
  }
  if (error == EISDIR) return RefusedKind(S_IFDIR);
  return ErrnoText(error);
}

// The folder that a new file at path goes into: that of the target of a
// dangling link at path, or path's own.
std::string FolderForNew(const std::string& path) {
  std::string target = path;
  struct stat node {};
  if (::lstat(path.c_str(), &node) == 0 && S_ISLNK(node.st_mode)) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n > 0 && static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      const auto slash = path.rfind('/');
      if (target[0] != '/' && slash != std::string::npos) {
        target = path.substr(0, slash + 1) + target;
      }
    }
  }
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : target.substr(0, slash);
}

}  // namespace

std::string WriteWholeFile(const std::string& path, std::string_view bytes) {
  if (path == kStandardOutput) {
    const int error = WriteAll(STDOUT_FILENO, bytes).error;
    return error == 0 ? std::string() : ErrnoText(error);
  }
  bool created = false;
  const int fd = OpenForWhole(path, &created);
  if (fd < 0) return OpenFailure(path, errno);
  struct stat node {};
  if (::fstat(fd, &node) != 0) {
    const int error = errno;
    ::close(fd);
    return ErrnoText(error);
  }
  std::string failure = RefusedKind(node.st_mode);
  if (const std::string holder = HolderOf(node); failure.empty() && !holder.empty()) {
    failure = "it is " + holder + ", which is not written over";
  }
  if (!failure.empty()) {
    ::close(fd);
    return failure;
  }
  // Writes wait for a slow reader, as to any file.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const std::string resolved = S_ISREG(node.st_mode) ? PathOf(fd) : std::string();
  int error = 0;
  if (!Names(resolved, node) || !Replaced(resolved, node, bytes, &error)) {
    error = WriteInPlace(fd, node, bytes);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return {};
  // A file made for these bytes goes again; one that was there keeps what
  // the failure left of it.
  if (created && Names(resolved, node)) ::unlink(resolved.c_str());
  return ErrnoText(error);
}

std::string CheckWholeFile(const std::string& path) {
  if (path == kStandardOutput) return {};
  struct stat node {};
  if (::stat(path.c_str(), &node) == 0) {
    if (std::string refused = RefusedKind(node.st_mode); !refused.empty()) return refused;
    if (!S_ISREG(node.st_mode)) {
      return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? std::string()
                                                                        : ErrnoText(errno);
    }
    const int fd = ::open(path.c_str(), kOpenFlags);
    if (fd < 0) return ErrnoText(errno);
    ::close(fd);
    return {};
  }
  if (errno != ENOENT) return ErrnoText(errno);
  const std::string folder = FolderForNew(path);
  if (::stat(folder.c_str(), &node) != 0) {
    return errno == ENOENT ? "its folder does not exist" : ErrnoText(errno);
  }
  if (!S_ISDIR(node.st_mode)) return "what would be its folder is not a folder";
  if (const std::string refused = NewEntryRefused(folder); !refused.empty()) {
    return "no file can be made in its folder: " + refused;
  }
  return {};
}

std::string NewEntryRefused(const std::string& folder) {
  std::string probe = folder + "/.lcdpanel-probe-XXXXXX";
  if (::mkdtemp(probe.data()) == nullptr) return ErrnoText(errno);
  ::rmdir(probe.c_str());
  return {};
}

bool IsStandardOutput(const std::string& path) {
  if (path == kStandardOutput) return true;
  struct stat out {};
  struct stat node {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &node) == 0 &&
         SameFile(out, node);
}

HeldFile::HeldFile(int fd, std::string what) {
  struct stat node {};
  if (::fstat(fd, &node) != 0) return;
  const std::lock_guard lock(heldLock);
  id_ = ++lastHeldId;
  held.push_back({id_, node.st_dev, node.st_ino, std::move(what)});
}

HeldFile::HeldFile(HeldFile&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

HeldFile::~HeldFile() {
  if (id_ == 0) return;
  const std::lock_guard lock(heldLock);
  std::erase_if(held, [this](const Held& h) { return h.id == id_; });
}

}  // namespace fileio

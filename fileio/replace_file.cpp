#include "fileio/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "fileio/write_all.h"

namespace fileio {
namespace {

// The file a link at path leads to; path itself when nothing is there yet.
std::string Target(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path resolved = std::filesystem::canonical(path, failed);
  return failed ? path : resolved.string();
}

// What the file that replaces target may do: what target allowed, or, for a
// new file, what the umask leaves of read and write for everyone.
mode_t PermissionsFor(const std::string& target) {
  struct stat node {};
  if (::stat(target.c_str(), &node) == 0) return node.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

Replacement ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string target = Target(path);
  std::vector<char> name(target.begin(), target.end());
  const std::string_view suffix = ".XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {errno, false};
  int error = WriteAll(fd, bytes).error;
  // mkstemp makes the file for its owner alone.
  ::fchmod(fd, PermissionsFor(target));
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(name.data(), target.c_str()) == 0) return {0, true};
  if (error == 0) error = errno;
  ::unlink(name.data());
  return {error, true};
}

}  // namespace fileio

#include "panel/script_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "parport/abbreviated.h"

namespace panel {
namespace {

std::string Shown(const std::filesystem::path& path) { return parport::Abbreviated(path.string()); }

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

ScriptFolder Refused(std::string why) { return {{}, std::move(why)}; }

// Whether a server listens at path: a socket a panel left behind when it was
// killed answers nobody.
bool Answers(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool answered =
      ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return answered;
}

// Why a folder whose status is status is not this user's; empty when it is.
std::string NotOwned(const std::string& shown, const struct stat& status) {
  if (status.st_uid == ::getuid()) return {};
  return shown + " is not this user's (its owner is uid " + std::to_string(status.st_uid) + ")";
}

}  // namespace

ScriptFolder FindScriptFolder(const char* runtimeDir, bool make) {
  if (runtimeDir == nullptr || *runtimeDir == '\0') return Refused("XDG_RUNTIME_DIR is not set");
  const std::filesystem::path runtime = runtimeDir;
  const std::string named = "XDG_RUNTIME_DIR=" + Shown(runtime);
  struct stat status {};
  if (!runtime.is_absolute() || ::stat(runtimeDir, &status) != 0 || !S_ISDIR(status.st_mode)) {
    return Refused(named + " is not a folder");
  }
  if (const std::string notOwned = NotOwned(named, status); !notOwned.empty()) {
    return Refused(notOwned);
  }
  const std::filesystem::path folder = runtime / "lcdpanel";
  if (make && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Refused("cannot make " + Shown(folder) + ": " + std::strerror(errno));
  }
  // Not followed: a link could lead anywhere.
  if (::lstat(folder.c_str(), &status) != 0) {
    return Refused(Shown(folder) + " does not exist");
  }
  if (!S_ISDIR(status.st_mode)) return Refused(Shown(folder) + " is not a folder");
  if (const std::string notOwned = NotOwned(Shown(folder), status); !notOwned.empty()) {
    return Refused(notOwned);
  }
  if ((status.st_mode & 077) != 0) {
    return Refused(Shown(folder) + " is open to other users (mode " + Mode(status.st_mode) +
                   "; it must be 0700)");
  }
  return {folder, {}};
}

std::string SocketAddress(const std::filesystem::path& path) {
  // Outside these, a D-Bus address value takes bytes as %XX.
  constexpr std::string_view kPlain =
      "-_/.\\*0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string address = "unix:path=";
  for (const char c : path.string()) {
    if (kPlain.find(c) != std::string_view::npos) {
      address += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      address += escaped;
    }
  }
  return address;
}

SocketClaim::SocketClaim(const ScriptFolder& folder) {
  lock_ = ::open(folder.Lock().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_ < 0) {
    refusal_ = "cannot open " + Shown(folder.Lock()) + ": " + std::strerror(errno);
    return;
  }
  if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    refusal_ = errno == EWOULDBLOCK
                   ? "another panel serves scripts at " + Shown(folder.Socket())
                   : "cannot lock " + Shown(folder.Lock()) + ": " + std::strerror(errno);
    ::close(lock_);
    lock_ = -1;
    return;
  }
  const std::filesystem::path socket = folder.Socket();
  if (Answers(socket)) {
    // A panel that is not holding the lock still serves it; it stays its own.
    refusal_ = "another panel serves scripts at " + Shown(socket);
    ::close(lock_);
    lock_ = -1;
    return;
  }
  // Left by a panel that ended without removing it.
  ::unlink(socket.c_str());
}

SocketClaim::~SocketClaim() {
  if (lock_ >= 0) ::close(lock_);
}

}  // namespace panel

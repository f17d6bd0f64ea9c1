#pragma once

#include <filesystem>
#include <string>

namespace panel {

// Where scripts reach a panel that has no session bus: a socket of the
// panel's own private bus in $XDG_RUNTIME_DIR/lcdpanel/, a folder that only
// this user may enter. The bus itself admits this user alone as well.
struct ScriptFolder {
  std::filesystem::path folder;  // empty when it cannot be used
  std::string refusal;           // why not, in a few words; empty when it can

  [[nodiscard]] std::filesystem::path Socket() const { return folder / "bus"; }
  [[nodiscard]] std::filesystem::path Lock() const { return folder / "bus.lock"; }
};

// The folder under runtimeDir (XDG_RUNTIME_DIR, null when unset), which must
// be this user's: made 0700 where missing when make is set, refused where it
// is anything but a folder of this user's alone.
ScriptFolder FindScriptFolder(const char* runtimeDir, bool make);

// The D-Bus address of a socket at path.
std::string SocketAddress(const std::filesystem::path& path);

// The socket of folder, held for this process: a lock file guards it, since
// the bus library removes whatever is at the socket's path when it listens,
// and a socket left by a panel that ended without removing it is removed only
// when nobody answers at it. The lock is let go with the object.
class SocketClaim {
 public:
  explicit SocketClaim(const ScriptFolder& folder);
  ~SocketClaim();
  SocketClaim(const SocketClaim&) = delete;
  SocketClaim& operator=(const SocketClaim&) = delete;

  // Why the socket cannot be had ("another panel serves scripts at ..."); empty when held.
  [[nodiscard]] const std::string& Refusal() const { return refusal_; }

 private:
  int lock_ = -1;
  std::string refusal_;
};

}  // namespace panel

// Qt stores what it keeps for a user, such as a file dialog's last folder,
// under XDG_CONFIG_HOME, or ~/.config where that is unset. A test program,
// and the programs it starts, which inherit the environment, keep it in a
// fresh folder of the program's own instead, removed when it ends: never in
// the user's. CTest runs each test as a program of its own, so each test has
// its own folder.
//
// So too the folder of the user's runtime files (XDG_RUNTIME_DIR), where a
// panel without a session bus serves scripts at a socket: the panels a test
// starts take a folder of the test's own, never the user's.
//
// The folders are set before main, while the process has one thread: Qt and
// fontconfig read the variable from threads of their own later, and Qt reads
// where settings go only once in a process.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class ConfigHome {
 public:
  ConfigHome()
      : folder_(std::filesystem::temp_directory_path() /
                ("lcdpanel-config-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    // A runtime folder is the user's alone.
    std::filesystem::create_directories(folder_ / "runtime");
    std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (folder_ / "runtime").c_str(), 1);
  }
  ~ConfigHome() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

 private:
  std::filesystem::path folder_;
};

const ConfigHome kConfigHome;

}  // namespace

// At exit LeakSanitizer walks every thread's dynamic TLS, and in this
// toolchain (gcc 12's sanitizers on glibc 2.36) that walk crashes its tracer
// once the libraries loaded with TLS of their own, as Qt's image plugins are,
// land in a layout it misreads. It is not walked; the leak check stays.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier)
  return "intercept_tls_get_addr=0";
}

// The panel's windows served by Qt's VNC server (-platform vnc), as a VNC
// viewer sees them: a client of the test's own speaks RFB to the real
// program and reads the screen.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;

// A TCP port that nobody listens on just now.
int FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(probe);
  return port;
}

// The screen as a VNC viewer receives it, 32-bit pixels 0x00RRGGBB.
struct Screen {
  int width = 0;
  int height = 0;
  std::string name;
  std::vector<std::uint32_t> pixels;

  [[nodiscard]] std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// A VNC viewer's side of RFB 3.3 to 3.8, with no security, raw pixels only.
class RfbClient {
 public:
  explicit RfbClient(Clock::time_point deadline) : deadline_(deadline) {}
  ~RfbClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RfbClient(const RfbClient&) = delete;
  RfbClient& operator=(const RfbClient&) = delete;

  // Connects to port on this machine, trying until the deadline while the
  // server starts.
  bool Connect(int port) {
    while (Clock::now() < deadline_) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
      ::close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The version, the security type None, ClientInit and ServerInit; then the
  // pixel format and encoding this client reads. Empty when it went through,
  // else what went wrong.
  std::string Handshake(Screen& screen) {
    const std::optional<std::string> version = Read(12);
    if (!version || version->rfind("RFB 003.", 0) != 0) return "no RFB version";
    const bool old = *version == "RFB 003.003\n";
    if (!Write(old ? *version : std::string("RFB 003.008\n"))) return "cannot send the version";
    if (old) {
      // The server chooses: 1 is None.
      if (Number(4) != 1) return "the server asks for security";
    } else {
      const std::optional<std::string> count = Read(1);
      if (!count || *count == std::string(1, '\0')) return "no security types";
      const std::optional<std::string> types = Read(static_cast<unsigned char>((*count)[0]));
      if (!types || types->find('\1') == std::string::npos) return "no security type None";
      if (!Write(std::string(1, '\1'))) return "cannot choose None";
      if (*version >= "RFB 003.008\n" && Number(4) != 0) return "security None failed";
    }
    if (!Write(std::string(1, '\1'))) return "cannot send ClientInit";  // shared
    const std::optional<long> width = Number(2);
    const std::optional<long> height = Number(2);
    if (!width || !height || !Read(16)) return "no ServerInit";
    const std::optional<long> nameLength = Number(4);
    const std::optional<std::string> name =
        nameLength ? Read(static_cast<std::size_t>(*nameLength)) : std::nullopt;
    if (!name) return "no desktop name";
    screen.width = static_cast<int>(*width);
    screen.height = static_cast<int>(*height);
    screen.name = *name;
    screen.pixels.assign(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height), 0);
    // SetPixelFormat: 32 bits a pixel, depth 24, little-endian, true colour,
    // 0-255 a channel at bits 16, 8, 0; SetEncodings: Raw alone.
    const unsigned char format[20] = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0};
    const unsigned char encodings[8] = {2, 0, 0, 1, 0, 0, 0, 0};
    if (!Write(std::string(reinterpret_cast<const char*>(format), sizeof format)) ||
        !Write(std::string(reinterpret_cast<const char*>(encodings), sizeof encodings))) {
      return "cannot set the pixel format";
    }
    return {};
  }

  // FramebufferUpdateRequest for the whole screen, and the update it brings
  // drawn into screen. Empty when it went through.
  std::string Update(Screen& screen) {
    const auto w = static_cast<unsigned char>(screen.width);
    const auto h = static_cast<unsigned char>(screen.height);
    const unsigned char request[10] = {3,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       static_cast<unsigned char>(screen.width >> 8),
                                       w,
                                       static_cast<unsigned char>(screen.height >> 8),
                                       h};
    if (!Write(std::string(reinterpret_cast<const char*>(request), sizeof request))) {
      return "cannot ask for an update";
    }
    while (true) {
      const std::optional<long> type = Number(1);
      if (!type) return "no update";
      if (*type == 2) continue;  // Bell
      if (*type != 0) return "an unexpected message " + std::to_string(*type);
      if (!Read(1)) return "cut short";
      const std::optional<long> rectangles = Number(2);
      if (!rectangles) return "cut short";
      for (long r = 0; r < *rectangles; ++r) {
        const std::optional<long> x = Number(2);
        const std::optional<long> y = Number(2);
        const std::optional<long> rw = Number(2);
        const std::optional<long> rh = Number(2);
        const std::optional<long> encoding = Number(4);
        if (!encoding) return "cut short";
        if (*encoding != 0) return "an encoding not asked for";
        if (*x + *rw > screen.width || *y + *rh > screen.height) return "outside the screen";
        const std::optional<std::string> data = Read(static_cast<std::size_t>(*rw * *rh * 4));
        if (!data) return "cut short";
        for (long row = 0; row < *rh; ++row) {
          std::memcpy(&screen.pixels[static_cast<std::size_t>((*y + row) * screen.width + *x)],
                      data->data() + row * *rw * 4, static_cast<std::size_t>(*rw * 4));
        }
      }
      return {};
    }
  }

 private:
  std::optional<std::string> Read(std::size_t count) {
    std::string data;
    while (data.size() < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      pollfd ready{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) != 1) return std::nullopt;
      char buffer[65536];
      const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - data.size()));
      if (n <= 0) return std::nullopt;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
  }

  // A big-endian number of bytes bytes.
  std::optional<long> Number(std::size_t bytes) {
    const std::optional<std::string> data = Read(bytes);
    if (!data) return std::nullopt;
    long value = 0;
    for (const char c : *data) value = value * 256 + static_cast<unsigned char>(c);
    return value;
  }

  bool Write(const std::string& data) {
    return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }

  Clock::time_point deadline_;
  int fd_ = -1;
};

// How often each colour occurs among the pixels of a rectangle.
std::map<std::uint32_t, int> Colours(const Screen& screen, int left, int top, int width,
                                     int height) {
  std::map<std::uint32_t, int> colours;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) ++colours[screen.At(x, y)];
  }
  return colours;
}

class RemoteWindowTest : public test_support::TempDirTest {};

TEST_F(RemoteWindowTest, AVncViewerSeesThePanelAndIsToldTheServerIsOpenToAll) {
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const fs::path errors = dir / "errors.txt";
  // No display and no session bus, as on a board without a screen.
  const pid_t panel = test_support::StartWithErrorsTo(
      {LCDPANEL_EXECUTABLE, "-platform", "vnc:size=1024x768:port=" + std::to_string(port), "--port",
       "emulator"},
      {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
       "LSAN_OPTIONS=suppressions=" LCDPANEL_LSAN},
      errors);
  ASSERT_GT(panel, 0);

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  RfbClient client(deadline);
  ASSERT_TRUE(client.Connect(port));
  Screen screen;
  ASSERT_EQ(client.Handshake(screen), "");
  EXPECT_EQ(screen.width, 1024);
  EXPECT_EQ(screen.height, 768);

  // The panel is centred on the screen: the middle of the screen is the
  // control window, its face and the buttons' words, where a blank screen is
  // one colour. The first updates may come before it is drawn.
  std::map<std::uint32_t, int> middle;
  while (Clock::now() < deadline) {
    ASSERT_EQ(client.Update(screen), "");
    middle = Colours(screen, 512 - 150, 384 - 40, 300, 80);
    if (middle.size() > 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_GT(middle.size(), 2U);
  // Most of it is the window's face, which is not black as an empty VNC screen is.
  std::uint32_t face = 0;
  int most = 0;
  for (const auto& [colour, count] : middle) {
    if (count > most) {
      face = colour;
      most = count;
    }
  }
  EXPECT_NE(face, 0U);
  EXPECT_GT(most, 300 * 80 / 3);
  // Above the panel no window is drawn: the emulated display's window went
  // below it, within the screen.
  EXPECT_EQ(Colours(screen, 0, 0, 1024, 250).count(face), 0U);

  ::kill(panel, SIGTERM);
  EXPECT_EQ(test_support::WaitExit(panel), 0);
  EXPECT_THAT(Read(errors), HasSubstr("lcdpanel: Qt's VNC server lets in anyone who reaches port " +
                                      std::to_string(port) +
                                      ", on every address and without a "
                                      "password: reach it through an SSH "
                                      "tunnel"));
}

}  // namespace

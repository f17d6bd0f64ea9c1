#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "display/display_operations.h"
#include "link/link.h"
#include "portio/dlportio.h"
#include "portio/installed_backend.h"
#include "portio/ppdev_backend.h"
#include "portio/vcd_backend.h"

namespace {

// The kernel's side of ppdev reduced to nothing, so that what is measured is
// our own cost per write: the back end, its seam and DlPortWritePortUchar.
class StubPpdev final : public portio::PpdevCalls {
 public:
  int Open(const std::string& /*path*/) override { return 3; }
  int Claim(int /*fd*/) override { return 0; }
  int Ioctl(int /*fd*/, unsigned long /*request*/, std::uint8_t* value) override {
    if (value != nullptr) last = *value;
    ++count;
    return 0;
  }
  void Close(int /*fd*/) override {}
  std::optional<portio::NodeOwner> Owner(const std::string& /*path*/) override { return {}; }

  std::uint64_t count = 0;
  std::uint8_t last = 0;
};

void BM_PpdevWriteStubbed(benchmark::State& state) {
  StubPpdev kernel;
  {
    portio::PpdevBackend backend("/dev/parport0", kernel);
    portio::ScopedPortBackend installed(backend);
    std::uint8_t value = 0;
    for (auto _ : state) {
      SendDataByte(value++);
      benchmark::DoNotOptimize(kernel.last);
    }
  }
  const auto writes = static_cast<double>(kernel.count - 1);  // less the release
  state.counters["ns_per_write"] =
      benchmark::Counter(writes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(writes));
}
BENCHMARK(BM_PpdevWriteStubbed);

// The floor under a real PPWDATA: one ioctl round trip into the kernel, here
// refused by /dev/null (ENOTTY) before any port is touched. A real write adds
// ppdev's lock and the port cycle itself, about 1 us on a legacy port.
void BM_IoctlRoundTrip(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  std::uint8_t value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(::ioctl(fd, PPWDATA, &value));
  ::close(fd);
}
BENCHMARK(BM_IoctlRoundTrip);

constexpr std::int64_t kClearDisplayWrites = 15640;

std::filesystem::path BenchFile(const char* name) {
  return std::filesystem::temp_directory_path() /
         ("lcdpanel-bench-" + std::to_string(::getpid()) + "-" + name);
}

// Port writes per second into a VCD file, and the size of the file that
// records one ClearDisplay.
void BM_ClearDisplayVcd(benchmark::State& state) {
  const std::filesystem::path one = BenchFile("one.vcd");
  {
    portio::VcdBackend vcd(one.string());
    portio::ScopedPortBackend installed(vcd);
    ClearDisplay();
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(one));
  std::filesystem::remove(one);

  const std::filesystem::path many = BenchFile("many.vcd");
  {
    portio::VcdBackend vcd(many.string());
    portio::ScopedPortBackend installed(vcd);
    for (auto _ : state) ClearDisplay();
  }
  std::filesystem::remove(many);
  state.counters["writes_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kClearDisplayWrites), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * kClearDisplayWrites);
}
BENCHMARK(BM_ClearDisplayVcd);

}  // namespace

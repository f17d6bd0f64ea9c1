#include <benchmark/benchmark.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "portio/dlportio.h"
#include "portio/gpio_backend.h"
#include "portio/mpsse_backend.h"
#include "portio/port_setting.h"
#include "portio/spi_backend.h"
#include "portio/spidev_backend.h"
#include "tests/support/recording_backend.h"
#include "tests/support/stub_ftdi.h"

// The SPI back ends with the kernel and libftdi stubbed out: what decoding the
// link's writes into bytes costs, how many transfers an operation takes, and,
// from the CPU time per operation and the wire time at the clock in force, how
// many whole frames ("Draw") a second each reaches.

namespace {

std::vector<test_support::PortWrite> WritesOf(const std::function<void()>& operation) {
  test_support::RecordingBackend recorder;
  const portio::ScopedPortBackend installed(recorder);
  operation();
  return recorder.writes;
}

// The decoder alone, fed one operation's writes from memory.
void DecodeWrites(benchmark::State& state, const std::function<void()>& operation) {
  const std::vector<test_support::PortWrite> writes = WritesOf(operation);
  portio::ByteRuns runs;
  for (auto _ : state) {
    for (const test_support::PortWrite& w : writes) runs.Write(w.port, w.value);
    runs.EndOfOperation();
    benchmark::DoNotOptimize(runs.Bytes().data());
    runs.Clear();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(writes.size()));
}

void BM_ByteRunsClearDisplay(benchmark::State& state) {
  DecodeWrites(state, [] { ClearDisplay(); });
}
BENCHMARK(BM_ByteRunsClearDisplay)->Unit(benchmark::kMicrosecond);

// The kernel's spidev and GPIO requests reduced to counting.
class StubSpidev final : public portio::SpidevCalls {
 public:
  std::int64_t transfers = 0;
  std::int64_t bytes = 0;

  int Open(const std::string& /*path*/) override { return 3; }
  int Lock(int /*fd*/) override { return 0; }
  int Ioctl(int /*fd*/, unsigned long request, void* argument) override {
    if (request == SPI_IOC_MESSAGE(1)) {
      ++transfers;
      bytes += static_cast<const spi_ioc_transfer*>(argument)->len;
    }
    return 0;
  }
  void Close(int /*fd*/) override {}
  std::optional<portio::NodeOwner> Owner(const std::string& /*path*/) override { return {}; }
};

class StubGpio final : public portio::GpioCalls {
 public:
  std::int64_t sets = 0;

  int Open(const std::string& /*path*/) override { return 4; }
  int Ioctl(int /*fd*/, unsigned long request, void* argument) override {
    if (request == GPIO_GET_CHIPINFO_IOCTL) static_cast<gpiochip_info*>(argument)->lines = 54;
    if (request == GPIO_V2_GET_LINE_IOCTL) static_cast<gpio_v2_line_request*>(argument)->fd = 5;
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) ++sets;
    return 0;
  }
  void Close(int /*fd*/) override {}
  std::optional<portio::NodeOwner> Owner(const std::string& /*path*/) override { return {}; }
};

// The bytes an operation clocks out to the display, which make its wire time.
double ClockedBytes(const std::function<void()>& operation) {
  portio::ByteRuns runs;
  for (const test_support::PortWrite& w : WritesOf(operation)) runs.Write(w.port, w.value);
  runs.EndOfOperation();
  return static_cast<double>(runs.Bytes().size());
}

// What one operation costs through a whole back end: its writes made by the
// link, decoded, and handed to the stub, which counts the transfers. Frames
// per second come from the CPU time and the wire time at clockHz of one
// operation together, the transfers' own latency left out.
void RunOperation(benchmark::State& state, portio::PortBackend& backend,
                  const std::function<void()>& operation,
                  const std::function<std::int64_t()>& transfers, double clockHz) {
  const double wireSeconds = ClockedBytes(operation) * 8.0 / clockHz;
  const portio::ScopedPortBackend installed(backend);
  const std::int64_t before = transfers();
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    operation();
    portio::EndOfOperation();
  }
  const double spent = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["transfers"] = static_cast<double>(transfers() - before) / iterations;
  state.counters["clock_mhz"] = clockHz / 1e6;
  state.counters["wire_ms"] = wireSeconds * 1e3;
  state.counters["per_second"] = 1.0 / (spent / iterations + wireSeconds);
}

void Spidev(benchmark::State& state, const std::function<void()>& operation) {
  StubSpidev spi;
  StubGpio lines;
  portio::SpidevBackend backend(
      portio::ParsePortSetting("spidev:/dev/spidev0.0;gpio=/dev/gpiochip0;dc=24;reset=25").front(),
      spi, lines);
  RunOperation(
      state, backend, operation, [&spi] { return spi.transfers; }, portio::kFastestSpiClock);
  state.counters["line_sets"] =
      static_cast<double>(lines.sets) / static_cast<double>(state.iterations());
}

void Mpsse(benchmark::State& state, const std::function<void()>& operation) {
  auto stub = std::make_unique<test_support::StubFtdi>(0x6014);  // an FT232H
  test_support::StubFtdi& usb = *stub;
  portio::MpsseBackend backend(portio::ParsePortSetting("mpsse").front(), std::move(stub));
  const std::int64_t setUp = usb.bytes;
  RunOperation(
      state, backend, operation, [&usb] { return usb.writeCalls; }, backend.ClockHz());
  // The engine's commands travel with the bytes, but take no clock.
  state.counters["usb_bytes"] =
      static_cast<double>(usb.bytes - setUp) / static_cast<double>(state.iterations());
}

void BM_SpidevClearDisplay(benchmark::State& state) {
  Spidev(state, [] { ClearDisplay(); });
}
BENCHMARK(BM_SpidevClearDisplay)->Unit(benchmark::kMicrosecond);

void BM_SpidevDraw(benchmark::State& state) {
  const QImage picture = display::BuiltinPicture();
  Spidev(state, [&picture] { SendPicture(picture); });
}
BENCHMARK(BM_SpidevDraw)->Unit(benchmark::kMicrosecond);

void BM_MpsseClearDisplay(benchmark::State& state) {
  Mpsse(state, [] { ClearDisplay(); });
}
BENCHMARK(BM_MpsseClearDisplay)->Unit(benchmark::kMicrosecond);

void BM_MpsseDraw(benchmark::State& state) {
  const QImage picture = display::BuiltinPicture();
  Mpsse(state, [&picture] { SendPicture(picture); });
}
BENCHMARK(BM_MpsseDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

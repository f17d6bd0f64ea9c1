#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "portio/dlportio.h"
#include "portio/ftdi_backend.h"
#include "portio/port_setting.h"
#include "tests/support/stub_ftdi.h"

// The FTDI back end with libftdi stubbed out: what it costs to turn port writes
// into line bytes and batch them, and how many USB transfers an operation
// takes. The wire time is computed from the pace: at the default, and at the
// fastest a high-speed chip goes.

namespace {

void RunOperation(benchmark::State& state, const std::function<void()>& operation) {
  auto stub = std::make_unique<test_support::StubFtdi>(0x6001);  // an FT232R
  test_support::StubFtdi& seen = *stub;
  portio::FtdiBackend backend(portio::ParsePortSetting("ftdi").front(), std::move(stub));
  std::int64_t writes = 0;
  {
    struct Counter final : portio::PortBackend {
      std::int64_t writes = 0;
      void Write(std::uint16_t /*port*/, std::uint8_t /*value*/) override { ++writes; }
    } counter;
    const portio::ScopedPortBackend installed(counter);
    operation();
    writes = counter.writes;
  }
  const portio::ScopedPortBackend installed(backend);
  for (auto _ : state) {
    operation();
    portio::EndOfOperation();
  }
  state.SetItemsProcessed(state.iterations() * writes);
  state.counters["writes"] = static_cast<double>(writes);
  state.counters["transfers"] =
      static_cast<double>(seen.transfers) / static_cast<double>(state.iterations());
  constexpr double kDefaultPaceMs = 1e-3;      // 1 us a write
  constexpr double kHighSpeedPaceMs = 250e-6;  // FT232H / FT4232H at their fastest
  state.counters["wire_ms_default"] = static_cast<double>(writes) * kDefaultPaceMs;
  state.counters["wire_ms_fastest"] = static_cast<double>(writes) * kHighSpeedPaceMs;
}

void BM_FtdiClearDisplay(benchmark::State& state) {
  RunOperation(state, [] { ClearDisplay(); });
}
BENCHMARK(BM_FtdiClearDisplay)->Unit(benchmark::kMicrosecond);

void BM_FtdiFrame(benchmark::State& state) {
  const QImage picture = display::BuiltinPicture();
  RunOperation(state, [&picture] { SendFrame(picture); });
}
BENCHMARK(BM_FtdiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "display/display_operations.h"
#include "emulator/dots_image.h"
#include "link/link.h"
#include "portio/capture_backend.h"
#include "portio/installed_backend.h"

namespace {

namespace fs = std::filesystem;

// What capture: adds to every operation, in two cases: the dots did not
// change (the shown dots are read and compared), and they did (a PNG is
// encoded and written as well). The operation is the display mode flipping
// between normal and inverse (two command bytes), or staying.
void CaptureEndOfOperation(benchmark::State& state, bool changeDots) {
  const fs::path dir = fs::temp_directory_path() / ("lcdpanel-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    portio::CaptureBackend capture(dir.string(), emulator::EncodeDotsPng);
    portio::ScopedPortBackend installed(capture);
    FillRamp();  // some lit dots in a blank memory
    SendCommandByte(0x0C);
    portio::EndOfOperation();
    bool inverse = false;
    for (auto _ : state) {
      inverse = changeDots ? !inverse : inverse;
      SendCommandByte(inverse ? 0x0D : 0x0C);
      portio::EndOfOperation();
    }
    state.counters["frames"] = capture.FramesWritten();
  }
  fs::remove_all(dir);
}

void BM_CaptureUnchangedDots(benchmark::State& state) { CaptureEndOfOperation(state, false); }
BENCHMARK(BM_CaptureUnchangedDots);

void BM_CaptureFrameWritten(benchmark::State& state) { CaptureEndOfOperation(state, true); }
BENCHMARK(BM_CaptureFrameWritten);

}  // namespace

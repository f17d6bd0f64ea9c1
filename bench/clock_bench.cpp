#include <benchmark/benchmark.h>

#include <QImage>
#include <QTime>

#include "display/clock.h"
#include "display/picture_transfer.h"
#include "portio/installed_backend.h"
#include "tests/support/gui_application.h"

// The clock's own cost, without the port: no back end is installed, so every
// write is discarded and what is measured is drawing the text, reading the
// 6,528 dots and the link's bit shuffling.

namespace {

using display::BuiltinPicture;
using display::ClockFace;
using display::DrawClockText;
using test_support::EnsureGuiApplication;

void BM_ClockTick(benchmark::State& state) {
  EnsureGuiApplication();
  portio::InstallPortBackend(nullptr);
  const ClockFace face = ClockFace::FromSystem();
  QImage picture = BuiltinPicture();
  for (auto _ : state) {
    ClockTick(picture, face);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClockTick)->Unit(benchmark::kMicrosecond);

void BM_DrawClockText(benchmark::State& state) {
  EnsureGuiApplication();
  const ClockFace face = ClockFace::FromSystem();
  const QString text = face.Text(QTime(21, 5, 7));
  QImage picture = BuiltinPicture();
  for (auto _ : state) {
    DrawClockText(picture, text, face.Font());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawClockText)->Unit(benchmark::kMicrosecond);

void BM_SendFrame(benchmark::State& state) {
  portio::InstallPortBackend(nullptr);
  const QImage picture = BuiltinPicture();
  for (auto _ : state) SendFrame(picture);
  state.SetItemsProcessed(state.iterations() * 6528);  // dot reads
}
BENCHMARK(BM_SendFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

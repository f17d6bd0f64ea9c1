#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QImage>
#include <chrono>

#include "display/picture_file.h"
#include "panel/panel_model.h"
#include "portio/emulator_backend.h"
#include "portio/installed_backend.h"
#include "tests/support/gui_application.h"

// A played frame on the emulated display with fps=max: the whole way of a
// frame, from the model's play timer through "Draw"'s writes to the display
// decoding them, and back to the event loop for the next.

namespace {

constexpr int kFrames = 100;

display::LoadedPicture Animation() {
  display::LoadedPicture animation;
  for (int i = 0; i < kFrames; ++i) {
    QImage frame(102, 65, QImage::Format_RGB32);
    frame.fill(Qt::white);
    for (int x = 0; x < 102; ++x) frame.setPixel(x, i % 64, qRgb(0, 0, 0));
    animation.frames.push_back({frame, std::chrono::milliseconds(100)});
  }
  animation.picture = animation.frames.front().picture;
  return animation;
}

void BM_PlayedFrameOnTheEmulatedDisplay(benchmark::State& state) {
  test_support::EnsureGuiApplication();
  portio::EmulatorBackend emulated;
  const portio::ScopedPortBackend installed(emulated);
  panel::PanelModel model;
  model.SetPicture(Animation());
  model.Settings().play = {.fastest = true};
  QEventLoop loop;
  QObject::connect(&model, &panel::PanelModel::PlaySwitched, &loop, [&loop](bool playing) {
    if (!playing) loop.quit();
  });
  double reached = 0;
  for (auto _ : state) {
    model.Play(1);
    loop.exec();
    reached = model.PlayMeter().Reached().value_or(0);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["fps_reached"] = reached;
}
BENCHMARK(BM_PlayedFrameOnTheEmulatedDisplay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

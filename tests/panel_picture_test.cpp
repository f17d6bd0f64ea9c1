// The panel with pictures of its own, the end of every operation, and a
// capture of a whole run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTime>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/dots_image.h"
#include "panel/tform1.h"
#include "portio/dlportio.h"
#include "portio/port_setup.h"
#include "portio/recording_backend.h"
#include "tests/temp_dir.h"

namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

constexpr QRgb kBlack = 0xFF000000;

// Records writes and where each operation ended: the number of writes made
// by then.
class OperationProbe final : public portio::PortBackend {
 public:
  void Write(std::uint16_t port, std::uint8_t value) override { writes.push_back({port, value}); }
  void EndOfOperation() override { ends.push_back(writes.size()); }
  void Clear() {
    writes.clear();
    ends.clear();
  }
  std::vector<portio::PortWrite> writes;
  std::vector<std::size_t> ends;
};

bool SameDots(const QImage& image, const emulator::ShownDots& dots) {
  if (image.size() != QSize(emulator::kColumns, emulator::kRows)) return false;
  for (int y = 0; y < emulator::kRows; ++y) {
    for (int x = 0; x < emulator::kColumns; ++x) {
      if ((image.pixel(x, y) == kBlack) != dots.At(x, y)) return false;
    }
  }
  return true;
}

class PanelPictureTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  OperationProbe probe;
  portio::ScopedPortBackend installed{probe};
  std::unique_ptr<TForm1> form;
};

TEST_F(PanelPictureTest, EveryHandlerEndsItsOperationOnceAfterItsLastWrite) {
  const auto endsOnce = [this](const std::function<void()>& handler) {
    probe.Clear();
    handler();
    EXPECT_FALSE(probe.writes.empty());
    EXPECT_THAT(probe.ends, ElementsAre(probe.writes.size()));
  };
  for (QPushButton* button : {form->Button3, form->Button1, form->Button5, form->Button2,
                              form->Button4, form->Button7, form->Button8}) {
    SCOPED_TRACE(button->text().toStdString());
    endsOnce([&] { Click(button); });
  }
  endsOnce([&] {
    form->TrackBar2->setFocus();
    QTest::keyClick(form->TrackBar2, Qt::Key_Right);
  });
  endsOnce([&] { form->Timer1Timer(); });
  endsOnce([&] { form.reset(); });
  EXPECT_THAT(probe.writes, ElementsAre(portio::PortWrite{0x378, 0x00}))
      << "LinesOff, then the end";
}

TEST_F(PanelPictureTest, CaptureKeepsAFrameOfEveryOperationThatChangedTheDisplay) {
  const fs::path shots = dir / "shots";
  portio::PortOptions options;
  options.encodeFrame = emulator::EncodeDotsPng;
  portio::PortSetup setup("emulator,capture:" + shots.string(), options);
  const portio::ScopedPortBackend captured(setup.Backend());
  std::vector<emulator::ShownDots> expected;
  const auto shownNow = [&] { expected.push_back(setup.Emulator()->Controller().Shown()); };

  Click(form->Button3);  // init: the memory's noise appears
  shownNow();
  Click(form->Button5);  // Draw
  shownNow();
  Click(form->Button1);  // Cls
  shownNow();
  form->Timer1Timer();
  shownNow();
  // The next tick draws another second.
  const int second = QTime::currentTime().second();
  QElapsedTimer waited;
  waited.start();
  while (QTime::currentTime().second() == second && waited.elapsed() < 2000) QTest::qWait(20);
  form->Timer1Timer();
  shownNow();
  form.reset();  // LinesOff holds the controller in reset: a blank glass
  shownNow();

  std::vector<std::string> frames;
  for (const auto& entry : fs::directory_iterator(shots)) {
    frames.push_back(entry.path().filename().string());
  }
  std::sort(frames.begin(), frames.end());
  EXPECT_THAT(frames,
              ElementsAre("0001.png", "0002.png", "0003.png", "0004.png", "0005.png", "0006.png"));
  for (std::size_t i = 0; i < frames.size() && i < expected.size(); ++i) {
    SCOPED_TRACE(frames[i]);
    EXPECT_TRUE(
        SameDots(QImage(QString::fromStdString((shots / frames[i]).string())), expected[i]));
  }
  EXPECT_EQ(expected.back(), emulator::ShownDots{});
}

}  // namespace

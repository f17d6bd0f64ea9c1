// The panel with pictures of its own, the end of every operation, and a
// capture of a whole run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <QTime>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/picture_file.h"
#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "panel/tform1.h"
#include "portio/installed_backend.h"
#include "portio/port_setup.h"
#include "tests/support/file_dialog.h"
#include "tests/support/recording_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_decoder.h"

namespace {

using display::Dither;
using display::kDefaultDither;
using display::ToPanelPicture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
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
  std::vector<test_support::PortWrite> writes;
  std::vector<std::size_t> ends;
};

// The known picture: lone dots on a grid, which no scaling would keep.
bool PatternDot(int x, int y) { return (x * 7 + y * 3) % 5 == 0; }

QImage Pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, PatternDot(x, y) ? kBlack : 0xFFFFFFFF);
  }
  return image;
}

bool SameDots(const QImage& image, const emulator::ShownDots& dots) {
  if (image.size() != QSize(emulator::kColumns, emulator::kRows)) return false;
  for (int y = 0; y < emulator::kRows; ++y) {
    for (int x = 0; x < emulator::kColumns; ++x) {
      if ((image.pixel(x, y) == kBlack) != dots.At(x, y)) return false;
    }
  }
  return true;
}

class PanelPictureTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  [[nodiscard]] QString Path(const std::string& name) const {
    return QString::fromStdString((dir / name).string());
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Drags urls onto the picture and drops them there; whether it was taken.
  bool Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Image1(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Image1(), &drop);
    return true;
  }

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
  for (QPushButton* button : {form->Button3(), form->Button1(), form->Button5(), form->Button2(),
                              form->Button4(), form->Button7(), form->Button8()}) {
    SCOPED_TRACE(button->text().toStdString());
    endsOnce([&] { Click(button); });
  }
  endsOnce([&] {
    form->TrackBar2()->setFocus();
    QTest::keyClick(form->TrackBar2(), Qt::Key_Right);
  });
  endsOnce([&] { form->Timer1Timer(); });
  endsOnce([&] { form.reset(); });
  EXPECT_THAT(probe.writes, ElementsAre(test_support::PortWrite{0x378, 0x00}))
      << "LinesOff, then the end";
}

TEST_F(PanelPictureTest, ALoadedPictureIsShownAndSentByDrawAndDrawnIntoByTheClock) {
  ASSERT_TRUE(Pattern(102, 64).save(Path("known.png")));
  EXPECT_EQ(form->Model().LoadPicture(Path("known.png")), "");
  EXPECT_TRUE(probe.writes.empty()) << "loading sends nothing";

  const QImage shown = form->Image1()->grab().toImage();
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 102; ++x) {
      ASSERT_EQ(shown.pixel(x, y) == kBlack, PatternDot(x, y)) << x << "," << y;
    }
  }

  Click(form->Button5());
  EXPECT_EQ(test_support::DecodeChecked(probe.writes), test_support::DrawEvents(PatternDot));

  form->Timer1Timer();
  const QImage ticked = form->Model().Picture();
  EXPECT_EQ(ticked.copy(0, 0, 102, 20), Pattern(102, 20)) << "above the clock's box";
  EXPECT_NE(ticked.copy(0, 20, 102, 44), Pattern(102, 64).copy(0, 20, 102, 44));
}

TEST_F(PanelPictureTest, ADroppedFileReplacesThePictureAndABadOneLeavesItWithItsMessage) {
  ASSERT_TRUE(Pattern(300, 200).save(Path("good.png")));
  std::ofstream(dir / "text.png") << "not a picture";
  const QImage builtin = form->Model().Picture();

  EXPECT_FALSE(Drop({QUrl::fromLocalFile(Path("good.png")), QUrl::fromLocalFile(Path("x.png"))}));
  EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.org/a.png"))}));
  EXPECT_EQ(form->Model().Picture(), builtin);

  for (const char* bad : {"text.png", "missing.png"}) {
    const QString message = test_support::AnswerMessageBox(
        [&] { EXPECT_TRUE(Drop({QUrl::fromLocalFile(Path(bad))})); });
    EXPECT_THAT(message.toStdString(),
                HasSubstr("Cannot load the picture " + Path(bad).toStdString() + ": "));
    EXPECT_EQ(form->Model().Picture(), builtin) << bad;
  }

  EXPECT_TRUE(Drop({QUrl::fromLocalFile(Path("good.png"))}));
  EXPECT_EQ(form->Model().Picture(), ToPanelPicture(Pattern(300, 200), kDefaultDither));
  EXPECT_TRUE(probe.writes.empty()) << "nothing is sent on a drop";
}

TEST_F(PanelPictureTest, TheContextMenuLoadsAndSavesThePicture) {
  EXPECT_EQ(form->Image1()->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_THAT(form->Image1()->actions(),
              ElementsAre(form->Image1()->LoadAction(), form->Image1()->SaveAction()));
  EXPECT_EQ(form->Image1()->LoadAction()->text(), QStringLiteral("Load picture…"));
  EXPECT_EQ(form->Image1()->SaveAction()->text(), QStringLiteral("Save picture…"));

  form->Model().SetDither(Dither::kNone);
  QImage ramp(200, 128, QImage::Format_RGB32);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 200; ++x) ramp.setPixel(x, y, qRgb(x, x, x));
  }
  ASSERT_TRUE(ramp.save(Path("ramp.png")));
  test_support::AnswerFileDialog([&] { form->Image1()->LoadAction()->trigger(); },
                                 Path("ramp.png"));
  const QImage loaded = form->Model().Picture();
  EXPECT_EQ(loaded, ToPanelPicture(ramp, Dither::kNone)) << "with the dither set";

  test_support::AnswerFileDialog([&] { form->Image1()->SaveAction()->trigger(); },
                                 Path("saved.bmp"), QStringLiteral("BMP picture (*.bmp)"));
  const QImage saved(Path("saved.bmp"));
  EXPECT_EQ(saved.size(), QSize(102, 65));
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), loaded);
  EXPECT_TRUE(probe.writes.empty());
}

TEST_F(PanelPictureTest, CaptureKeepsAFrameOfEveryOperationThatChangedTheDisplay) {
  const fs::path shots = dir / "shots";
  portio::PortOptions options;
  options.encodeFrame = emulator::EncodeDotsPng;
  portio::PortSetup setup("emulator,capture:" + shots.string(), options);
  const portio::ScopedPortBackend captured(setup.Backend());
  std::vector<emulator::ShownDots> expected;
  const auto shownNow = [&] { expected.push_back(setup.Emulator()->Controller().Shown()); };

  Click(form->Button3());  // init: the memory's noise appears
  shownNow();
  Click(form->Button5());  // Draw
  shownNow();
  Click(form->Button1());  // Cls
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

  const std::vector<std::string> frames = Names(shots);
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

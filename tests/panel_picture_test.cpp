// The panel with pictures of its own, the end of every operation, and a
// capture of a whole run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panel/tform1.h"
#include "portio/dlportio.h"
#include "portio/recording_backend.h"
#include "tests/temp_dir.h"

namespace {

using ::testing::ElementsAre;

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

}  // namespace

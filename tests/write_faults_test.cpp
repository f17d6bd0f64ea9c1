// How lost writes are told while the panel runs: rate-limited lines on
// stderr and one error box, whatever the back end and however often it fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "link/link.h"
#include "panel/application.h"
#include "panel/write_fault_reports.h"
#include "portio/fault_log.h"
#include "portio/installed_backend.h"
#include "portio/ppdev_backend.h"
#include "tests/support/fake_ppdev.h"

namespace {

using panel::Application;
using panel::WriteFaultReports;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// A clock that moves only when told.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  portio::FaultLog::Clock Reader() {
    return [this] { return now; };
  }
};

TEST(FaultLogTest, PrintsAtMostOneLineASecondAndTellsWhatItFolded) {
  FakeClock clock;
  std::vector<std::string> lines;
  portio::FaultLog log([&](const std::string& line) { lines.push_back(line); }, clock.Reader());
  log.Report("a");
  clock.now += 300ms;
  log.Report("b");
  clock.now += 300ms;
  log.Report("c");
  clock.now += 400ms;
  log.Report("d");
  clock.now += 10ms;
  log.Report("e");
  log.Finish();
  log.Finish();
  EXPECT_THAT(lines, ElementsAre("a", "d (2 more reports since the last line, not shown.)",
                                 "1 more report of lost writes not shown; the latest: e"));
}

std::vector<QMessageBox*> VisibleBoxes() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
      boxes.push_back(box);
    }
  }
  return boxes;
}

TEST(WriteFaultReportsTest, APortThatFailsAndRecoversOverAndOverOpensOneBox) {
  FakeClock clock;
  std::vector<std::string> lines;
  WriteFaultReports reports([&](const std::string& line) { lines.push_back(line); },
                            clock.Reader());
  test_support::FakePpdev kernel;
  portio::PpdevBackend backend("/dev/parport0", kernel);
  const portio::ScopedPortBackend installed(backend);
  // 1000 fault episodes in 10 s, the event loop running between operations.
  for (int episode = 0; episode < 1000; ++episode) {
    kernel.failing = true;
    SendDataByte(0x00);
    kernel.failing = false;
    SendDataByte(0x00);
    clock.now += 10ms;
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(VisibleBoxes().size(), 1U);
  QMessageBox* box = reports.OpenBox();
  ASSERT_EQ(VisibleBoxes().front(), box);
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_THAT(box->text().toStdString(),
              AllOf(HasSubstr("ppdev:/dev/parport0: writing to the port failed: No such device"),
                    HasSubstr("1000 reports of lost writes came while this box was open")));
  EXPECT_EQ(lines.size(), 10U) << "one line a second";
  EXPECT_THAT(lines[1], HasSubstr("(99 more reports since the last line, not shown.)"));

  // Once closed, the next fault opens it afresh.
  box->accept();
  kernel.failing = true;
  LinesOff();
  QCoreApplication::processEvents();
  ASSERT_EQ(VisibleBoxes().size(), 1U);
  EXPECT_THAT(box->text().toStdString(), Not(HasSubstr("while this box was open")));

  EXPECT_THAT(lines.back(), HasSubstr("(99 more reports since the last line, not shown.)"));

  box->accept();

  // At the end what was folded is told, then the closing notes; no box opens
  // any more.
  clock.now += 10ms;
  kernel.failing = false;
  LinesOff();
  kernel.failing = true;
  LinesOff();
  reports.Finish({"closing note"});
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines.back(), "closing note");
  EXPECT_THAT(lines[lines.size() - 2],
              HasSubstr("1 more report of lost writes not shown; the latest: ppdev:/dev/parport0"));
  kernel.failing = false;
  LinesOff();
  kernel.failing = true;
  LinesOff();
  QCoreApplication::processEvents();
  EXPECT_TRUE(VisibleBoxes().empty());
}

TEST(ErrorBoxTest, ShowsATextThatLooksLikeMarkupAsItIs) {
  const QString setting = QStringLiteral("LCDPANEL_PORT=<h1>Port OK</h1><!--: unknown port");
  QString shown;
  Qt::TextFormat format = Qt::RichText;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->text();
    format = box->textFormat();
    box->accept();
  });
  Application::ShowErrorBox(setting);
  EXPECT_EQ(shown, setting);
  EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace

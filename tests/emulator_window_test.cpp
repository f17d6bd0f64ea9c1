/*
 * Drives EmulatorWindow with the port writes a run makes and checks what it shows: dark pixels at
 * dot centres for each display mode, accessible names and the dots' description, the no-port
 * notice, placement beside a centred panel on several screens, how often the glass repaints, and
 * saving and copying images. One QApplication serves the whole suite; each test installs an
 * EmulatorBackend, so display operations change the model the windows read, and Pump turns the
 * event loop long enough for the windows to catch up.
 */
#include "emulator/emulator_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <functional>
#include <set>
#include <string>

#include "display/display_operations.h"
#include "link/link.h"
#include "portio/emulator_backend.h"
#include "portio/installed_backend.h"
#include "tests/support/file_dialog.h"
#include "tests/support/temp_dir.h"

namespace {

// Counts paint events reaching the watched widget; returning false passes every event on, so
// painting itself is unchanged.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

class EmulatorWindowTest : public test_support::TempDirTest {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so they are static and outlive it; it is
    // made once per suite because widgets need it.
    static int argc = 1;
    static char name[] = "lcdpanel_emulator_view_tests";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }

  static void Pump(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    // Turns the event loop for the given time, up to 5 ms of events a pass with 1 ms sleeps
    // between, so timers and deferred repaints run.
    while (clock.elapsed() < milliseconds) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
  }

  // How dark the window shows the dot: 0 black, 255 white.
  static int Gray(emulator::EmulatorWindow& window, int column, int row) {
    // Grabs the whole window as drawn and reads the pixel at the dot's centre; the tests count a
    // gray below 100 as dark.
    const QImage shot = window.grab().toImage();
    return qGray(shot.pixel(window.DotCenter(column, row)));
  }

  static inline QApplication* app = nullptr;
  // backend is declared first, so it is destroyed after installed.
  portio::EmulatorBackend backend;
  portio::ScopedPortBackend installed{backend};
};

TEST_F(EmulatorWindowTest, ShowsTheDotsTheModelHolds) {
  emulator::EmulatorWindow window(backend.Display(), false);
  window.show();
  // The smallest glass, 2 pixels a dot, in the band below the panel on an
  // 800 x 600 screen.
  emulator::EmulatorWindow small(backend.Display(), false);
  // The panel rectangle is the 458 x 164 panel centred on the screen, (800 − 458) / 2 = 171 and
  // (600 − 164) / 2 = 218; the room left is small enough that the panes go into tabs.
  EXPECT_EQ(small.PlaceAndResize({171, 218, 458, 164}, {0, 0, 800, 600}, {}).arrangement,
            emulator::Arrangement::kTabbed);
  small.show();
  InitDisplay();
  ClearDisplay();
  SetHomeAddress();
  SendDataByte(0x80);  // column 0, row 0
  SendCommandByte(0x45);
  SendCommandByte(0x80 + 50);
  SendDataByte(0x01);  // column 50, row 47
  // Lets both windows refresh before the first screenshots.
  Pump(50);

  const struct {
    const char* state;
    std::function<void()> step;
    bool origin, nextToIt, middle, aboveIt;
  } cases[] = {
      {"normal", [] {}, true, false, true, false},
      {"inverse", [] { SendCommandByte(0x0D); }, false, true, false, true},
      {"all dots on", [] { SendCommandByte(0x09); }, true, true, true, true},
      {"blank, as the word sends it", DisplayBlank, false, false, false, false},
      {"normal, as the word sends it", DisplayNormal, true, false, true, false},
      {"reset: blank glass", PulseReset, false, false, false, false},
  };
  // Each step changes the state and both windows must follow; (1, 0) and (50, 46) are clear in
  // memory, so they show dark only in inverse or all-on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    c.step();
    for (emulator::EmulatorWindow* shown : {&window, &small}) {
      const auto dark = [&](int column, int row) { return Gray(*shown, column, row) < 100; };
      EXPECT_EQ(dark(0, 0), c.origin);
      EXPECT_EQ(dark(1, 0), c.nextToIt);
      EXPECT_EQ(dark(50, 47), c.middle);
      EXPECT_EQ(dark(50, 46), c.aboveIt);
    }
  }
  EXPECT_EQ(window.windowTitle(), "Emulated display");
}

// Assistive technology reads every control by its name, and the dots as the
// counters see them.
TEST_F(EmulatorWindowTest, EveryControlHasAnAccessibleNameAndTheDotsADescription) {
  // true also shows the no-port notice, so its label is among the controls checked.
  emulator::EmulatorWindow window(backend.Display(), true);
  window.show();
  for (QWidget* control : window.findChildren<QWidget*>()) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    if (accessible->role() == QAccessible::Client || accessible->role() == QAccessible::ScrollBar) {
      continue;  // a scroll area's viewport and bars, which Qt names by their area
    }
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
        << control->metaObject()->className() << " " << control->objectName().toStdString();
  }
  auto* glass = window.findChild<QWidget*>(QStringLiteral("glass"));
  ASSERT_NE(glass, nullptr);
  // Reads the glass's description afresh on each call, so it reflects the writes made since.
  const auto described = [&] {
    return QAccessible::queryAccessibleInterface(glass)
        ->text(QAccessible::Description)
        .toStdString();
  };
  EXPECT_EQ(QAccessible::queryAccessibleInterface(glass)->text(QAccessible::Name),
            "Dots of the display");
  InitDisplay();
  ClearDisplay();
  SetHomeAddress();
  SendDataByte(0x81);  // two dots of column 0
  // Gives the description time to pick up the new counts.
  Pump(80);
  const emulator::WireCounters& counters = backend.Display().Wire().Counters();
  // 919 data bytes are ClearDisplay's 918 plus 0x81; 11 commands are InitDisplay's 7 and two each
  // from ClearDisplay and SetHomeAddress; the write count is formatted in the C locale.
  EXPECT_EQ(described(), "102 × 65 dots, 2 dark, display normal; " +
                             QLocale::c().toString(qulonglong(counters.writes)).toStdString() +
                             " port writes, 11 command bytes, 919 data bytes.");
}

TEST_F(EmulatorWindowTest, SaysSoWhenNoParallelPortWasFound) {
  const auto mentions = [](const QWidget& window) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
      if (label->text().contains("No parallel port was found")) return true;
    }
    return false;
  };
  // The second constructor argument alone decides whether the notice is shown.
  const emulator::EmulatorWindow chosenForLackOfAPort(backend.Display(), true);
  const emulator::EmulatorWindow chosenByName(backend.Display(), false);
  EXPECT_TRUE(mentions(chosenForLackOfAPort));
  EXPECT_FALSE(mentions(chosenByName));
}

TEST_F(EmulatorWindowTest, FitsBesideTheCentredPanelWithEveryPaneInView) {
  // A desktop's title bar and borders, as a common theme draws them; none
  // where no window manager runs, as on Qt's VNC server.
  const QMargins titleBar(4, 37, 4, 4);
  const struct {
    QSize screen;
    QMargins decoration;
  } cases[] = {
      {{1024, 768}, titleBar},  {{1280, 800}, titleBar},  {{1366, 768}, titleBar},
      {{1920, 1080}, titleBar}, {{2560, 1440}, titleBar}, {{800, 600}, {}},
      {{1024, 768}, {}},        {{1920, 1080}, {}},
  };
  for (const auto& c : cases) {
    for (const bool noPortFound : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << c.screen.width() << "x" << c.screen.height() << ", title bar "
                   << c.decoration.top() << ", notice " << noPortFound);
      emulator::EmulatorWindow window(backend.Display(), noPortFound);
      const QRect room(QPoint(0, 0), c.screen);
      // The panel with its decoration, centred on the screen; the window has to fit in the rest of
      // the room.
      QRect panel(QPoint(0, 0), QSize(458, 164).grownBy(c.decoration));
      panel.moveCenter(room.center());
      const emulator::Placement placement = window.PlaceAndResize(panel, room, c.decoration);
      window.show();  // lays the contents out at that size
      EXPECT_TRUE(room.contains(placement.frame))
          << placement.frame.x() << "," << placement.frame.y() << " " << placement.frame.width()
          << "x" << placement.frame.height();
      EXPECT_FALSE(placement.frame.intersects(panel));
      // Not cut below what its contents need: the window is as large as placed.
      EXPECT_EQ(window.size().grownBy(c.decoration), placement.frame.size());

      // Every part wholly in the window; in tabs, each under its own.
      std::set<std::string> seen;
      auto* tabs = window.findChild<QTabBar*>("paneTabs");
      ASSERT_NE(tabs, nullptr);
      const bool tabbed = placement.arrangement == emulator::Arrangement::kTabbed;
      EXPECT_EQ(tabs->isVisible(), tabbed);
      // In tabs, each tab is selected and the layout redone before checking; otherwise one pass
      // covers every part.
      for (int tab = 0; tab < (tabbed ? tabs->count() : 1); ++tab) {
        tabs->setCurrentIndex(tab);
        window.layout()->activate();
        for (const QWidget* part :
             window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
          // Only named, visible direct children count, so each pane is seen under the tab that
          // shows it.
          if (part->objectName().isEmpty() || !part->isVisible()) continue;
          seen.insert(part->objectName().toStdString());
          EXPECT_TRUE(window.rect().contains(part->geometry())) << part->objectName().toStdString();
        }
      }
      // Every pane must have been seen; the notice only without a port, the tab bar only when
      // tabbed.
      std::set<std::string> parts{"glass", "saveImage", "controller", "parameters",
                                  "pins",  "counters",  "logBox"};
      if (noPortFound) parts.insert("noPortNotice");
      if (tabbed) parts.insert("paneTabs");
      EXPECT_EQ(seen, parts);
    }
  }
}

TEST_F(EmulatorWindowTest, RepaintsOnlyWhenSomethingChangedAndNeverPerWrite) {
  emulator::EmulatorWindow window(backend.Display(), false);
  window.show();
  // Lets the paints of the first show finish before counting starts.
  Pump(100);
  auto* glass = window.findChild<QWidget*>("glass");
  ASSERT_NE(glass, nullptr);
  PaintCounter counter;
  glass->installEventFilter(&counter);

  Pump(200);
  EXPECT_EQ(counter.paints, 0) << "nothing was written";

  InitDisplay();
  FillDisplay();
  Pump(200);
  EXPECT_GE(counter.paints, 1);
  // All of InitDisplay's and FillDisplay's writes happen before the loop turns, so one or two
  // repaints cover them.
  EXPECT_LE(counter.paints, 2) << "15761 writes in one go";
  // The log pane lists the newest entry first, here the 918 folded fill bytes.
  EXPECT_TRUE(window.findChild<QPlainTextEdit*>("log")->toPlainText().startsWith(
      QString::fromUtf8("data 0xAA \u00D7 918")));

  // Writes trickling in between event-loop turns: still about 30 looks a second.
  counter.paints = 0;
  // For half a second, one data byte between event-loop turns; 5 to 20 paints allow for about 15
  // at 30 a second, and more than 20 bytes a paint shows paints are not tied to writes.
  QElapsedTimer clock;
  clock.start();
  int bytes = 0;
  while (clock.elapsed() < 500) {
    SendDataByte(static_cast<std::uint8_t>(bytes++));
    QCoreApplication::processEvents();
  }
  Pump(50);
  EXPECT_GE(counter.paints, 5);
  EXPECT_LE(counter.paints, 20) << bytes << " bytes";
  EXPECT_GT(bytes, 20 * counter.paints);
}

TEST_F(EmulatorWindowTest, SavesTheExactDotsOrTheGlassAsDrawnAndCopiesTheGlass) {
  using Kind = emulator::EmulatorWindow::ImageKind;
  emulator::EmulatorWindow window(backend.Display(), false);
  window.show();
  window.activateWindow();
  // The window must be active for the Ctrl+C and Ctrl+S shortcuts below to reach it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  InitDisplay();
  ClearDisplay();
  FillRamp();
  SendCommandByte(0x0D);  // inverse: the dots shown, not the memory
  Pump(50);
  const auto path = [this](const char* name) {
    return QString::fromStdString((dir / name).string());
  };
  // True only for a 102 × 65 image whose black pixels are exactly the dots DotShown reports, which
  // after inverse differ from memory.
  const auto sameAsShown = [this](const QImage& image) {
    if (image.size() != QSize(102, 65)) return false;
    for (int y = 0; y < 65; ++y) {
      for (int x = 0; x < 102; ++x) {
        if ((image.pixel(x, y) == 0xFF000000) != backend.Display().Controller().DotShown(x, y)) {
          return false;
        }
      }
    }
    return true;
  };

  // An empty string means the image was saved; the exact kind has one pixel a dot.
  EXPECT_EQ(window.SaveImage(path("exact.png"), Kind::kExactDots), "");
  EXPECT_TRUE(sameAsShown(QImage(path("exact.png"))));
  EXPECT_EQ(window.SaveImage(path("drawn.png"), Kind::kAsDrawn), "");
  const QImage drawn(path("drawn.png"));
  EXPECT_EQ(drawn.size(), window.findChild<QWidget*>("glass")->size());
  // The drawn image has the glass widget's size and matches GlassImage once both share a format.
  EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32),
            window.GlassImage().convertToFormat(QImage::Format_RGB32));
  // A path in a missing directory gives an error text naming the path.
  EXPECT_THAT(window.SaveImage(path("no/x.png"), Kind::kExactDots).toStdString(),
              ::testing::HasSubstr("Cannot save the image to " + path("no/x.png").toStdString()));

  QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
            window.GlassImage().convertToFormat(QImage::Format_RGB32));

  // Ctrl+S opens a file dialog that AnswerFileDialog fills with the path and the exact-dots
  // filter, so the file must match the shown dots.
  test_support::AnswerFileDialog([&] { QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier); },
                                 path("keys.png"),
                                 QStringLiteral("Exact dots, 102 × 65 pixels (*.png)"));
  EXPECT_TRUE(sameAsShown(QImage(path("keys.png"))));
  auto* button = window.findChild<QPushButton*>("saveImage");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Save image…"));
  // The button's dialog is answered with the as-drawn filter, so the file has the drawn image's
  // size.
  test_support::AnswerFileDialog([&] { button->click(); }, path("button.png"),
                                 QStringLiteral("The glass as drawn (*.png)"));
  EXPECT_EQ(QImage(path("button.png")).size(), drawn.size());
}

}  // namespace

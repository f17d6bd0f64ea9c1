#include "emulator/window_placement.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace {

using emulator::ArrangementSizes;
using emulator::PlaceBeside;

// The emulated display's window as it measures itself under the offscreen and
// X11 platforms with the default fonts. Its wide arrangement's natural height
// is capped at two thirds of the screen, but never below the smallest.
ArrangementSizes Wide(int naturalHeight) { return {QSize(852, 646), QSize(852, naturalHeight)}; }
const ArrangementSizes kTall{QSize(575, 876), QSize(575, 876)};

// The panel's frame, 458 x 164, centred on a screen of the given size.
QRect CentredPanel(const QSize& screen) {
  return {QPoint((screen.width() - 458) / 2, (screen.height() - 164) / 2), QSize(458, 164)};
}

TEST(WindowPlacementTest, BesideThePanelWhereThereIsRoomElseCoveringTheLeastOfIt) {
  const struct {
    const char* what;
    QSize screen;
    QRect panel;
    int wideNaturalHeight;
    bool tall;
    QRect frame;
  } cases[] = {
      // The screen sizes people run the panel on, with the panel centred.
      {"1920x1080: only the tall arrangement fits, right of the panel",
       {1920, 1080},
       CentredPanel({1920, 1080}),
       654,
       true,
       {1201, 204, 575, 876}},
      {"1280x1024: no room beside the panel, the top-left corner covers least",
       {1280, 1024},
       CentredPanel({1280, 1024}),
       654,
       true,
       {0, 0, 575, 876}},
      {"1366x768: no room beside the panel, and the tall arrangement does not fit the "
       "screen's height: wide, in the top-left corner",
       {1366, 768},
       CentredPanel({1366, 768}),
       646,
       false,
       {0, 0, 852, 646}},
      {"1024x768: as at 1366x768",
       {1024, 768},
       CentredPanel({1024, 768}),
       646,
       false,
       {0, 0, 852, 646}},
      {"a screen too small for either: the one that covers the least of the panel, cut",
       {800, 600},
       CentredPanel({800, 600}),
       646,
       true,
       {0, 0, 575, 600}},
      // Each side in turn.
      {"2560x1440: wide, right of the panel, level with its top",
       {2560, 1440},
       CentredPanel({2560, 1440}),
       654,
       false,
       {1521, 638, 852, 654}},
      {"panel at the right edge: wide, left of it, kept on the screen",
       {1920, 1080},
       {1400, 458, 458, 164},
       654,
       false,
       {536, 426, 852, 654}},
      {"panel in the top-left corner of a narrow screen: wide, below it",
       {1000, 1200},
       {0, 0, 458, 164},
       654,
       false,
       {0, 176, 852, 654}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const emulator::Placement placement =
        PlaceBeside(c.panel, QRect(QPoint(0, 0), c.screen), Wide(c.wideNaturalHeight), kTall);
    EXPECT_EQ(placement.tall, c.tall);
    EXPECT_EQ(placement.frame, c.frame);
  }
}

}  // namespace

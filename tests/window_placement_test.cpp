#include "emulator/window_placement.h"

#include <gtest/gtest.h>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <string>

namespace {

using emulator::Arrangement;
using emulator::ArrangementSizes;
using emulator::PlaceBeside;

// The emulated display's window as it measures itself in each arrangement
// with the program's font, saying that no parallel port was found; a desktop
// adds its title bar and borders.
std::array<ArrangementSizes, 4> Sizes(const QMargins& decoration = {}) {
  std::array<ArrangementSizes, 4> sizes{{
      {Arrangement::kWide, {852, 643}, {852, 687}},
      {Arrangement::kTall, {575, 885}, {575, 1020}},
      {Arrangement::kBand, {831, 263}, {1170, 432}},
      {Arrangement::kTabbed, {556, 188}, {921, 407}},
  }};
  for (ArrangementSizes& s : sizes) {
    s.smallest = s.smallest.grownBy(decoration);
    s.natural = s.natural.grownBy(decoration);
  }
  return sizes;
}

// A title bar and borders as a common desktop theme draws them.
const QMargins kTitleBar(4, 37, 4, 4);

// The panel's frame, 458 x 164 inside, centred on a screen of the given size
// as it is placed: the frame's corner where the centred window's would be.
QRect CentredPanel(const QSize& screen, const QMargins& decoration = {}) {
  return {QPoint((screen.width() - 458) / 2, (screen.height() - 164) / 2),
          QSize(458, 164).grownBy(decoration)};
}

TEST(WindowPlacementTest, BesideThePanelWhereThereIsRoomElseCoveringTheLeastOfIt) {
  const struct {
    const char* what;
    QRect room;
    QRect panel;
    QMargins decoration;
    Arrangement arrangement;
    QRect frame;
  } cases[] = {
      // Screens with no window manager, as Qt's VNC server and Xvfb give.
      {"1024x768: the band below the panel, all panes beside a smaller glass",
       {0, 0, 1024, 768},
       CentredPanel({1024, 768}),
       {},
       Arrangement::kBand,
       {0, 478, 1024, 290}},
      {"800x600: lower still, the panes in tabs",
       {0, 0, 800, 600},
       CentredPanel({800, 600}),
       {},
       Arrangement::kTabbed,
       {0, 394, 800, 206}},
      {"1920x1080: tall, right of the panel, as far up as it must",
       {0, 0, 1920, 1080},
       CentredPanel({1920, 1080}),
       {},
       Arrangement::kTall,
       {1201, 60, 575, 1020}},
      // Desktops: title bars, and the free area without the desktop's own bar.
      {"1280x800: the band above, the roomier side",
       {0, 0, 1280, 800},
       CentredPanel({1280, 800}, kTitleBar),
       kTitleBar,
       Arrangement::kBand,
       {55, 0, 1178, 306}},
      {"1366x768: too low for the band, tabs above",
       {0, 0, 1366, 768},
       CentredPanel({1366, 768}, kTitleBar),
       kTitleBar,
       Arrangement::kTabbed,
       {223, 0, 929, 290}},
      {"1024x768 under a top bar: tabs above, below the bar",
       {0, 32, 1024, 736},
       CentredPanel({1024, 768}, kTitleBar),
       kTitleBar,
       Arrangement::kTabbed,
       {52, 32, 929, 258}},
      // Each side in turn.
      {"2560x1440: wide, right of the panel, level with its top",
       {0, 0, 2560, 1440},
       CentredPanel({2560, 1440}),
       {},
       Arrangement::kWide,
       {1521, 638, 852, 687}},
      {"panel at the right edge: wide, left of it, kept on the screen",
       {0, 0, 1920, 1080},
       {1400, 458, 458, 164},
       {},
       Arrangement::kWide,
       {536, 393, 852, 687}},
      {"panel in the top-left corner of a narrow screen: wide, below it",
       {0, 0, 1000, 1200},
       {0, 0, 458, 164},
       {},
       Arrangement::kWide,
       {0, 176, 852, 687}},
      {"panel at the bottom of a low screen: the band above it",
       {0, 0, 1280, 720},
       {400, 556, 458, 164},
       {},
       Arrangement::kBand,
       {44, 112, 1170, 432}},
      // No room beside the panel in any arrangement.
      {"640x480: the one arrangement that fits the screen, in the corner that covers least",
       {0, 0, 640, 480},
       CentredPanel({640, 480}),
       {},
       Arrangement::kTabbed,
       {0, 0, 640, 407}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const emulator::Placement placement = PlaceBeside(c.panel, c.room, Sizes(c.decoration));
    EXPECT_EQ(placement.arrangement, c.arrangement);
    EXPECT_EQ(placement.frame, c.frame);
  }
}

// Qt's VNC server gives a screen of the size asked for (-platform
// vnc:size=WxH) with no window manager: from 800 x 600 up, both windows are
// within it and apart.
TEST(WindowPlacementTest, BothWindowsFitAVncScreenApart) {
  for (const QSize& size : {QSize(800, 600), QSize(1024, 768), QSize(1152, 864), QSize(1280, 720),
                            QSize(1280, 1024), QSize(1600, 900), QSize(1920, 1080)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    const QRect screen({0, 0}, size);
    const QRect panel = CentredPanel(size);
    const emulator::Placement placement = PlaceBeside(panel, screen, Sizes());
    EXPECT_TRUE(screen.contains(placement.frame));
    EXPECT_FALSE(placement.frame.intersects(panel));
  }
}

}  // namespace

#pragma once

#include <QRect>
#include <QSize>

namespace emulator {

// The sizes of a window in one of its arrangements of its contents.
struct ArrangementSizes {
  QSize smallest;  // its contents need this much at least
  QSize natural;   // what it takes when nothing limits it
};

// Where a window goes, and in which of its two arrangements.
struct Placement {
  bool tall = false;
  QRect frame;
};

// Space kept between the panel and a window placed beside it.
inline constexpr int kPlacementGap = 12;

// Where the emulated display's window goes beside the panel's frame on a
// screen whose free area is room. It takes the first part of the screen right
// of, left of or below the panel in which its wide arrangement fits, else the
// first in which its tall one does; there it takes its natural size, shrunk to
// that part, level with the panel's top where it can. Where it fits beside the
// panel in neither arrangement, it takes the arrangement and corner of the
// screen that cover the least of the panel, among the arrangements whose
// smallest size fits the screen where one does.
[[nodiscard]] Placement PlaceBeside(const QRect& panel, const QRect& room,
                                    const ArrangementSizes& wide, const ArrangementSizes& tall);

}  // namespace emulator

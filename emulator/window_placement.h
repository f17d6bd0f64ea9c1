#pragma once

#include <QRect>
#include <QSize>
#include <span>

namespace emulator {

// The ways the emulated display's window arranges its contents, from the
// roomiest to the lowest.
enum class Arrangement {
  kWide,    // the state beside the glass, the log and the counters below both
  kTall,    // the state and the counters below the glass, the log at the bottom
  kBand,    // low and wide: a smaller glass beside every pane, in two rows
  kTabbed,  // lower still: a smaller glass beside the panes, one at a time in tabs
};

// The sizes of a window in one of its arrangements.
struct ArrangementSizes {
  Arrangement arrangement = Arrangement::kWide;
  QSize smallest;  // its contents need this much at least
  QSize natural;   // what it takes when nothing limits it
};

// Where a window goes, and in which of its arrangements.
struct Placement {
  Arrangement arrangement = Arrangement::kWide;
  QRect frame;
};

// Space kept between the panel and a window placed beside it.
inline constexpr int kPlacementGap = 12;

// Where the emulated display's window goes beside the panel's frame on a
// screen whose free area is room; arrangements come in order of preference.
// It takes the first arrangement whose smallest size fits one of the four
// parts of the screen beside the panel (right of it, left of it, below it,
// above it), in the part where it gets the most of its natural size, the
// earlier part on a tie. There it takes its natural size, shrunk to that part,
// next to the panel: level with its top on the right or left, centred on it
// below or above, within the part in any case. Where no arrangement fits
// beside the panel, it takes the arrangement and corner of the screen that
// cover the least of the panel, among the arrangements whose smallest size
// fits the screen where one does.
[[nodiscard]] Placement PlaceBeside(const QRect& panel, const QRect& room,
                                    std::span<const ArrangementSizes> arrangements);

}  // namespace emulator

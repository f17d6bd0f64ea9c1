#include "emulator/window_placement.h"

#include <QPoint>
#include <algorithm>
#include <array>
#include <limits>

namespace emulator {
namespace {

bool FitsIn(const QSize& size, const QSize& space) {
  return size.width() <= space.width() && size.height() <= space.height();
}

qint64 Area(const QSize& size) { return qint64{size.width()} * size.height(); }

enum class Side { kRight, kLeft, kBelow, kAbove };

struct Part {
  Side side;
  QRect free;
};

// Where a window of size goes in part, next to the panel.
QPoint NextToPanel(const QRect& panel, const Part& part, const QSize& size) {
  const QRect& free = part.free;
  const int level = std::clamp(panel.top(), free.top(), free.bottom() + 1 - size.height());
  const int centred = std::clamp(panel.left() + (panel.width() - size.width()) / 2, free.left(),
                                 free.right() + 1 - size.width());
  switch (part.side) {
    case Side::kRight:
      return {free.left(), level};
    case Side::kLeft:
      return {free.right() + 1 - size.width(), level};
    case Side::kBelow:
      return {centred, free.top()};
    case Side::kAbove:
      break;
  }
  return {centred, free.bottom() + 1 - size.height()};
}

}  // namespace

Placement PlaceBeside(const QRect& panel, const QRect& room,
                      std::span<const ArrangementSizes> arrangements) {
  // The free parts of the screen beside the panel, in order of preference.
  const std::array<Part, 4> parts{{
      {Side::kRight,
       QRect(QPoint(panel.right() + 1 + kPlacementGap, room.top()), room.bottomRight())},
      {Side::kLeft, QRect(room.topLeft(), QPoint(panel.left() - 1 - kPlacementGap, room.bottom()))},
      {Side::kBelow,
       QRect(QPoint(room.left(), panel.bottom() + 1 + kPlacementGap), room.bottomRight())},
      {Side::kAbove, QRect(room.topLeft(), QPoint(room.right(), panel.top() - 1 - kPlacementGap))},
  }};
  for (const ArrangementSizes& sizes : arrangements) {
    const Part* best = nullptr;
    qint64 mostRoom = -1;
    for (const Part& part : parts) {
      if (!FitsIn(sizes.smallest, part.free.size())) continue;
      const qint64 room = Area(sizes.natural.boundedTo(part.free.size()));
      if (room > mostRoom) {
        best = &part;
        mostRoom = room;
      }
    }
    if (best == nullptr) continue;
    const QSize size = sizes.natural.boundedTo(best->free.size());
    return {sizes.arrangement, QRect(NextToPanel(panel, *best, size), size)};
  }
  // A window cut below its smallest size hides part of its contents, so an
  // arrangement that fits the screen wins over one that covers less.
  const bool anyFits =
      std::any_of(arrangements.begin(), arrangements.end(),
                  [&room](const ArrangementSizes& a) { return FitsIn(a.smallest, room.size()); });
  Placement best;
  qint64 leastCovered = std::numeric_limits<qint64>::max();
  for (const ArrangementSizes& sizes : arrangements) {
    if (anyFits && !FitsIn(sizes.smallest, room.size())) continue;
    const QSize wanted = sizes.natural.boundedTo(room.size());
    for (const QPoint corner :
         {room.topLeft(), QPoint(room.right() + 1 - wanted.width(), room.top()),
          QPoint(room.left(), room.bottom() + 1 - wanted.height()),
          QPoint(room.right() + 1 - wanted.width(), room.bottom() + 1 - wanted.height())}) {
      const QRect placed(corner, wanted);
      const QRect covered = placed.intersected(panel);
      const qint64 area = covered.isEmpty() ? 0 : Area(covered.size());
      if (area < leastCovered) {
        leastCovered = area;
        best = {sizes.arrangement, placed};
      }
    }
  }
  return best;
}

}  // namespace emulator

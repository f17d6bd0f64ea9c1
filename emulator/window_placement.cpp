#include "emulator/window_placement.h"

#include <QPoint>
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace emulator {
namespace {

bool FitsIn(const QSize& size, const QSize& space) {
  return size.width() <= space.width() && size.height() <= space.height();
}

}  // namespace

Placement PlaceBeside(const QRect& panel, const QRect& room, const ArrangementSizes& wide,
                      const ArrangementSizes& tall) {
  const std::array<std::pair<bool, const ArrangementSizes*>, 2> arrangements{
      {{false, &wide}, {true, &tall}}};
  // The free parts of the screen right of, left of and below the panel, in
  // that order of preference.
  const std::array<QRect, 3> sides{
      QRect(QPoint(panel.right() + 1 + kPlacementGap, room.top()), room.bottomRight()),
      QRect(room.topLeft(), QPoint(panel.left() - 1 - kPlacementGap, room.bottom())),
      QRect(QPoint(room.left(), panel.bottom() + 1 + kPlacementGap), room.bottomRight())};
  for (const auto& [isTall, sizes] : arrangements) {
    const QSize smallest = sizes->smallest;
    const auto* side = std::find_if(sides.begin(), sides.end(), [&smallest](const QRect& r) {
      return FitsIn(smallest, r.size());
    });
    if (side == sides.end()) continue;
    const QSize size = sizes->natural.boundedTo(side->size());
    const int x = side == sides.begin() + 1 ? side->right() + 1 - size.width() : side->left();
    const int y = std::clamp(panel.top(), side->top(), side->bottom() + 1 - size.height());
    return {isTall, QRect(QPoint(x, y), size)};
  }
  // A window cut below its smallest size hides part of its contents, so an
  // arrangement that fits the screen wins over one that covers less.
  const bool anyFits =
      std::any_of(arrangements.begin(), arrangements.end(),
                  [&room](const auto& a) { return FitsIn(a.second->smallest, room.size()); });
  Placement best;
  qint64 leastCovered = std::numeric_limits<qint64>::max();
  for (const auto& [isTall, sizes] : arrangements) {
    if (anyFits && !FitsIn(sizes->smallest, room.size())) continue;
    const QSize wanted = sizes->natural.boundedTo(room.size());
    for (const QPoint corner :
         {room.topLeft(), QPoint(room.right() + 1 - wanted.width(), room.top()),
          QPoint(room.left(), room.bottom() + 1 - wanted.height()),
          QPoint(room.right() + 1 - wanted.width(), room.bottom() + 1 - wanted.height())}) {
      const QRect placed(corner, wanted);
      const QRect covered = placed.intersected(panel);
      const qint64 area = covered.isEmpty() ? 0 : qint64{covered.width()} * covered.height();
      if (area < leastCovered) {
        leastCovered = area;
        best = {isTall, placed};
      }
    }
  }
  return best;
}

}  // namespace emulator

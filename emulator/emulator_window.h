#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "emulator/window_placement.h"
#include "parport/parport.h"

class QFont;
class QGroupBox;
class QLabel;
class QMargins;
class QPlainTextEdit;
class QTimer;

class QGridLayout;
class QVBoxLayout;

namespace emulator {

class EmulatedDisplay;
class GlassView;

// The emulated display's own top-level window, "Emulated display": the LCD's
// glass with its 102 x 65 dots, and beside it the controller's state, the pin
// levels, the counters and a folded log of the last decoded bytes. It looks at
// the display about 30 times a second and repaints only when a write came in
// since, so a fill of thousands of writes costs one repaint.
class EmulatorWindow : public QWidget {
  Q_OBJECT

 public:
  // display must outlive the window. noPortFound says the emulator was picked
  // because the machine has no parallel port; the window then says so.
  EmulatorWindow(const EmulatedDisplay& display, bool noPortFound, QWidget* parent = nullptr);

  // Shows the window beside other's frame: to its right, else to its left,
  // else below it, wherever the screen has room; on the screen in any case.
  void ShowBeside(const QWidget& other);

  // Where ShowBeside puts the window beside the frame panel on a screen whose
  // free area is room, decoration being what the desktop adds around it; takes
  // that arrangement and size, but neither moves nor shows the window.
  Placement PlaceAndResize(const QRect& panel, const QRect& room, const QMargins& decoration);

  // Puts strip across the bottom of the window, under the log and the
  // counters and the strips added before, such as a replay's progress.
  void AddStrip(QWidget* strip);

  // The centre of the dot at (column, row), in this window's coordinates.
  [[nodiscard]] QPoint DotCenter(int column, int row) const;

  // What "Save image…" writes: the exact dots, 102 × 65 pixels, one per dot,
  // dark dots black; or the glass as it is drawn, at its size on the screen
  // and with the contrast that Vop gives.
  enum class ImageKind { kExactDots, kAsDrawn };

  // The glass as it is drawn now, bezel included; what Ctrl+C copies.
  [[nodiscard]] QImage GlassImage() const;

  // Writes a PNG of what the display shows to path. Returns an empty string,
  // or the error naming the file, the cause and the fix.
  [[nodiscard]] QString SaveImage(const QString& path, ImageKind kind) const;

 private:
  // One row of a state box: a name, and how to get the value shown beside it.
  struct StateRow {
    const char* name;
    std::function<QString()> text;
  };

  // The glass with the "Save image…" button below it, and the shortcuts that
  // save and copy it.
  void SetUpGlassBox();
  // A titled box of "name  value" rows, each value kept up to date by Refresh.
  QGroupBox* StateBox(const QString& title, std::initializer_list<StateRow> rows);
  // The pins with their numbers, labels and levels, and notes on the port.
  QGroupBox* PinsBox(const QFont& fixed);
  // Ctrl+S and "Save image…": asks for a file and which image, and saves.
  void AskAndSaveImage();
  void Refresh();
  // Wide: the state and the counters in two columns beside the glass, the log
  // below all three. Tall: the state and the counters below the glass, the log
  // at the bottom.
  void Arrange(bool tall);

  const EmulatedDisplay& display_;
  std::uint64_t shownGeneration_;
  GlassView* glass_;
  // The glass with the "Save image…" button below it, arranged as one.
  QWidget* glassBox_;
  // Labels whose text follows the display, and how to get it.
  std::vector<std::pair<QLabel*, std::function<QString()>>> bindings_;
  // The pins in the order the state panel shows them, and their level labels.
  std::array<const parport::Pin*, parport::kPins.size()> pins_;
  std::array<QLabel*, parport::kPins.size()> pinLevels_{};
  QLabel* pinNotes_ = nullptr;
  QPlainTextEdit* log_;
  QTimer* poll_;
  QGridLayout* grid_ = nullptr;
  QVBoxLayout* state_ = nullptr;
  QWidget* logBox_ = nullptr;
  QWidget* counters_ = nullptr;
  int strips_ = 0;
};

}  // namespace emulator

#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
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
class QGridLayout;
class QGroupBox;
class QLabel;
class QMargins;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTimer;

namespace emulator {

class EmulatedDisplay;
class GlassView;

// What the glass shows, told by the counters: "102 × 65 dots, 918 dark,
// display normal; 2,345 port writes, 7 command bytes, 918 data bytes."
QString DotsDescription(const EmulatedDisplay& display);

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

  // Shows the window beside other's frame, covering none of it: to its right
  // or left, or in the band below or above it with a smaller glass, wherever
  // the screen has room in one of its arrangements; on the screen in any case.
  // Where other is not on the screen yet, waits until it is, so that the
  // frame the desktop gives it is known.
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

  // The "Save image…" button, and the shortcuts that save and copy the glass.
  void SetUpGlass();
  // A titled box of "name  value" rows, each value kept up to date by Refresh;
  // labels, where given, gets each row's two labels.
  QGroupBox* StateBox(const QString& title, std::initializer_list<StateRow> rows,
                      std::vector<std::pair<QLabel*, QLabel*>>* labels = nullptr);
  // The pins with their numbers, labels and levels, and notes on the port.
  QGroupBox* PinsBox(const QFont& fixed);
  // Ctrl+S and "Save image…": asks for a file and which image, and saves.
  void AskAndSaveImage();
  void Refresh();
  // Lays the contents out in arrangement.
  void Arrange(Arrangement arrangement);
  // The counters' rows in that many columns.
  void FlowCounters(int columns);
  // In the tabbed arrangement, shows the panes of tab index and hides, but
  // keeps room for, the others; elsewhere shows every pane.
  void ShowPanes(int index);
  // Puts the window beside the frame of panel, and shows it.
  void PlaceBesideAndShow(const QWidget& panel);

  const EmulatedDisplay& display_;
  std::uint64_t shownGeneration_;
  GlassView* glass_;
  QPushButton* save_ = nullptr;
  // Labels whose text follows the display, and how to get it.
  std::vector<std::pair<QLabel*, std::function<QString()>>> bindings_;
  // The pins in the order the state panel shows them, and their level labels.
  std::array<const parport::Pin*, parport::kPins.size()> pins_;
  std::array<QLabel*, parport::kPins.size()> pinLevels_{};
  QLabel* pinNotes_ = nullptr;
  QPlainTextEdit* log_;
  QTimer* poll_;
  QGridLayout* grid_ = nullptr;
  Arrangement arrangement_ = Arrangement::kWide;
  // The panes beside or below the glass.
  QWidget* notice_ = nullptr;  // why the emulator was chosen, when it was for lack of a port
  QGroupBox* controllerBox_ = nullptr;
  QGroupBox* parametersBox_ = nullptr;
  QGroupBox* pinsBox_ = nullptr;
  QGroupBox* counters_ = nullptr;
  QGroupBox* logBox_ = nullptr;
  std::vector<std::pair<QLabel*, QLabel*>> counterRows_;
  // The tabs of the tabbed arrangement: controller and parameters, pins,
  // counters, log.
  QTabBar* tabs_ = nullptr;
  std::vector<QWidget*> strips_;
  // The panel's frame when this window was last put beside it.
  QRect placedBeside_;
};

}  // namespace emulator

/*
 * Builds the emulated display's window: the glass, a save button, boxes for the controller,
 * parameters, pins and counters, and a log of decoded bytes. Each value label is bound to a
 * function that reads the display. A timer calls Refresh only when the display's generation has
 * moved. The parts can be laid out in four arrangements. PlaceAndResize measures each one and lets
 * PlaceBeside choose one that fits beside the panel, and PanelWatch holds that placement back
 * until the panel's frame is known.
 */
#include "emulator/emulator_window.h"

#include <QClipboard>
#include <QColor>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMargins>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QSizePolicy>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <iostream>
#include <utility>
#include <vector>

#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "emulator/glass_view.h"
#include "emulator/window_placement.h"

namespace emulator {
namespace {

constexpr int kPollMilliseconds = 33;  // about 30 looks a second
// The low arrangements, which fit the band above or below the panel: the
// fewest pixels a dot of their glass takes, and their margins.
constexpr int kLowPitch = 2;
// Serves as both the margin and the spacing of the low arrangements.
constexpr int kLowMargin = 4;
// The grid rows that the arrangements fill come before this one.
constexpr int kFirstStripRow = 4;
// Text colours of a pin's level in the pins box: high, low, and neither.
const QColor kHighColor(0x1a, 0x7f, 0x2e);
const QColor kLowColor(0xb3, 0x26, 0x1e);
const QColor kUnknownColor(0x88, 0x88, 0x88);

// The value in decimal and in two-digit upper-case hex: 179 shows as "179 (0xB3)" and 5 as "5
// (0x05)".
QString Parameter(const std::optional<std::uint8_t>& value) {
  if (!value) return QStringLiteral("unknown");
  return QStringLiteral("%1 (0x%2)")
      .arg(*value)
      .arg(QString::number(*value, 16).toUpper().rightJustified(2, QChar('0')));
}

// The C locale keeps the digits the same whatever locale the user runs under.
QString Count(std::uint64_t n) { return QLocale::c().toString(static_cast<qulonglong>(n)); }

}  // namespace

// The dots as the counters see them, for those who cannot see the glass.
QString DotsDescription(const EmulatedDisplay& display) {
  // Counts the dark dots afresh on each call by reading every dot.
  const ShownDots shown = display.Controller().Shown();
  const auto dark = std::count(shown.dark.begin(), shown.dark.end(), true);
  const WireCounters& counters = display.Wire().Counters();
  return QStringLiteral(
             "%1 × %2 dots, %3 dark, display %4; %5 port writes, %6 command bytes, "
             "%7 data bytes.")
      .arg(kColumns)
      .arg(kRows)
      .arg(Count(static_cast<std::uint64_t>(dark)))
      .arg(QString::fromLatin1(DisplayModeName(display.Controller().Mode())))
      .arg(Count(counters.writes), Count(counters.commandBytes), Count(counters.dataBytes));
}

namespace {

// Says why the panel drives the emulated display, and how to use a port.
QLabel* NoPortNotice(QWidget* parent) {
  auto* notice = new QLabel(
      QStringLiteral("No parallel port was found, so the panel drives this emulated display. "
                     "To use a port, set LCDPANEL_PORT=ppdev:/dev/parportN."),
      parent);
  notice->setObjectName(QStringLiteral("noPortNotice"));
  notice->setWordWrap(true);
  notice->setStyleSheet(
      QStringLiteral("QLabel { background: #fff4ce; color: #4a3b00; border: 1px solid #e0c870;"
                     " border-radius: 4px; padding: 6px; }"));
  return notice;
}

// The pins as the state panel shows them: those of the data register, then
// those of the control register, each group in pin order.
std::array<const parport::Pin*, parport::kPins.size()> PinsByRegister() {
  // Two passes over kPins, one per register, keep the pin order within each group.
  std::array<const parport::Pin*, parport::kPins.size()> pins{};
  std::size_t next = 0;
  for (const parport::Register source : {parport::Register::kData, parport::Register::kControl}) {
    for (const parport::Pin& pin : parport::kPins) {
      if (pin.source == source) pins[next++] = &pin;
    }
  }
  return pins;
}

// Calls place when the window it watches is first exposed, or after a second
// if it never is, and again whenever the window moves or is resized in the
// second after that: a desktop may settle a window's frame and place only
// after it shows the window. Then goes.
class PanelWatch : public QObject {
 public:
  // The timer is the fallback for a window that is never exposed. The timer and the first expose
  // event both lead to Place, which placed_ guards.
  PanelWatch(QWindow* window, QObject* parent, std::function<void()> place)
      : QObject(parent), window_(window), place_(std::move(place)) {
    window->installEventFilter(this);
    QTimer::singleShot(kSettleMilliseconds, this, [this] {
      if (!placed_) Place();
    });
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Before placing, only an expose that leaves the window exposed counts. After placing, each
    // move or resize queues place again until the watch goes.
    if (!placed_ && type == QEvent::Expose && window_->isExposed()) {
      Place();
    } else if (placed_ && (type == QEvent::Move || type == QEvent::Resize)) {
      // After the window has taken the new geometry.
      QTimer::singleShot(0, this, place_);
    }
    // Returning false lets the window handle every event as usual.
    return false;
  }

 private:
  static constexpr int kSettleMilliseconds = 1000;

  void Place() {
    // Set first, so neither a later expose nor the fallback timer places a second time.
    placed_ = true;
    QTimer::singleShot(0, this, place_);
    // A second after placing, the watch stops filtering and deletes itself. The QPointer check
    // covers a window destroyed in the meantime.
    QTimer::singleShot(kSettleMilliseconds, this, [this] {
      if (window_ != nullptr) window_->removeEventFilter(this);
      deleteLater();
    });
  }

  QPointer<QWindow> window_;
  std::function<void()> place_;
  bool placed_ = false;
};

}  // namespace

EmulatorWindow::EmulatorWindow(const EmulatedDisplay& display, bool noPortFound, QWidget* parent)
    : QWidget(parent, Qt::Window),
      display_(display),
      shownGeneration_(display.Generation()),
      glass_(new GlassView(display, this)),
      pins_(PinsByRegister()),
      log_(new QPlainTextEdit(this)),
      poll_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Emulated display"));
  // Creates save_ before any arrangement, because Arrange places it.
  SetUpGlass();
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  grid_ = new QGridLayout(this);
  // The notice exists only without a port. Arrange lays it across the top row when it is there.
  if (noPortFound) notice_ = NoPortNotice(this);

  const ControllerModel& controller = display_.Controller();
  const WireCounters& counters = display_.Wire().Counters();

  // The row lambdas capture controller and counters by reference and are kept in bindings_ for
  // every Refresh, so the display must outlive this window.
  controllerBox_ = StateBox(
      QStringLiteral("Controller"),
      {{"State",
        [&controller] {
          return controller.InReset() ? QStringLiteral("held in reset") : QStringLiteral("running");
        }},
       {"Display",
        [&controller] { return QString::fromLatin1(DisplayModeName(controller.Mode())); }},
       {"Command set",
        [&controller] {
          return controller.Set() == CommandSet::kBasic ? QStringLiteral("basic")
                                                        : QStringLiteral("parameter");
        }},
       {"Write address", [&controller] {
          return QStringLiteral("bank %1, column %2")
              .arg(controller.Bank())
              .arg(controller.Column());
        }}});
  parametersBox_ =
      StateBox(QStringLiteral("Parameters"),
               {{"HV-gen", [&controller] { return Parameter(controller.Params().hvGen); }},
                {"Vop", [&controller] { return Parameter(controller.Params().vop); }},
                {"Bias", [&controller] { return Parameter(controller.Params().bias); }},
                {"Temp", [&controller] { return Parameter(controller.Params().temp); }}});
  pinsBox_ = PinsBox(fixed);

  log_->setReadOnly(true);
  log_->setFont(fixed);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setObjectName(QStringLiteral("log"));
  log_->setAccessibleName(QStringLiteral("Last decoded bytes, newest first"));
  log_->setPlaceholderText(QStringLiteral("Nothing has been decoded yet."));
  logBox_ = new QGroupBox(QStringLiteral("Last decoded bytes, newest first"), this);
  (new QVBoxLayout(logBox_))->addWidget(log_);

  // counterRows_ collects the name and value labels so that FlowCounters can move them into one or
  // two columns.
  counters_ =
      StateBox(QStringLiteral("Counters"),
               {{"Port writes", [&counters] { return Count(counters.writes); }},
                {"Level changes", [&counters] { return Count(counters.levelChanges); }},
                {"Command bytes", [&counters] { return Count(counters.commandBytes); }},
                {"Data bytes", [&counters] { return Count(counters.dataBytes); }},
                {"Unselected bytes", [&counters] { return Count(counters.unselectedBytes); }},
                {"Unknown commands", [&controller] { return Count(controller.UnknownCommands()); }},
                {"Bytes cut short",
                 [&counters] {
                   return QStringLiteral("%1 (%2 bits)")
                       .arg(Count(counters.cutShortBytes), Count(counters.droppedBits));
                 }},
                {"Reset pulses", [&counters] { return Count(counters.resetPulses); }},
                {"Clock edges in reset", [&counters] { return Count(counters.edgesInReset); }},
                {"Writes to other ports", [&counters] { return Count(counters.otherPortWrites); }}},
               &counterRows_);
  controllerBox_->setObjectName(QStringLiteral("controller"));
  parametersBox_->setObjectName(QStringLiteral("parameters"));
  pinsBox_->setObjectName(QStringLiteral("pins"));
  counters_->setObjectName(QStringLiteral("counters"));
  logBox_->setObjectName(QStringLiteral("logBox"));

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("paneTabs"));
  tabs_->setAccessibleName(QStringLiteral("Panes"));
  tabs_->setDrawBase(false);
  // The tab order must match panesOfTab in ShowPanes: controller with parameters, pins, counters,
  // log.
  for (const char* tab : {"Controller", "Pins", "Counters", "Log"}) {
    tabs_->addTab(QString::fromLatin1(tab));
  }
  connect(tabs_, &QTabBar::currentChanged, this, &EmulatorWindow::ShowPanes);
  // Starts wide. PlaceAndResize may choose another arrangement later.
  Arrange(Arrangement::kWide);

  // One refresh now, so the labels have text before the first tick.
  Refresh();
  connect(poll_, &QTimer::timeout, this, [this] {
    // Skips the refresh when nothing was written or sampled since the last one.
    if (display_.Generation() != shownGeneration_) Refresh();
  });
  poll_->start(kPollMilliseconds);
}

void EmulatorWindow::SetUpGlass() {
  glass_->setObjectName(QStringLiteral("glass"));
  glass_->setAccessibleName(QStringLiteral("Dots of the display"));
  save_ = new QPushButton(QStringLiteral("Save image…"), this);
  save_->setObjectName(QStringLiteral("saveImage"));
  save_->setToolTip(QStringLiteral("Saves a PNG of the dots (Ctrl+S). Ctrl+C copies the glass."));
  connect(save_, &QPushButton::clicked, this, &EmulatorWindow::AskAndSaveImage);
  connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this,
          &EmulatorWindow::AskAndSaveImage);
  // Ctrl+C copies the glass as drawn, not the exact dots.
  connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this,
          [this] { QGuiApplication::clipboard()->setImage(GlassImage()); });
}

QGroupBox* EmulatorWindow::StateBox(const QString& title, std::initializer_list<StateRow> rows,
                                    std::vector<std::pair<QLabel*, QLabel*>>* labels) {
  auto* box = new QGroupBox(title, this);
  auto* grid = new QGridLayout(box);
  grid->setColumnStretch(1, 1);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(2);
  for (const StateRow& row : rows) {
    auto* value = new QLabel(box);
    value->setTextFormat(Qt::PlainText);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    auto* name = new QLabel(QString::fromUtf8(row.name), box);
    // A value read alone says what it is the value of.
    value->setAccessibleDescription(name->text());
    const int at = grid->rowCount();
    grid->addWidget(name, at, 0);
    grid->addWidget(value, at, 1);
    // Keeps the value label with its text function; Refresh sets the one from the other.
    bindings_.emplace_back(value, row.text);
    if (labels != nullptr) labels->emplace_back(name, value);
  }
  return box;
}

QGroupBox* EmulatorWindow::PinsBox(const QFont& fixed) {
  auto* box = new QGroupBox(QStringLiteral("Pins"), this);
  auto* grid = new QGridLayout(box);
  grid->setHorizontalSpacing(6);
  int column = 0;
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    const parport::Pin& pin = *pins_[i];
    // Between the last data pin and the first control pin, an empty column at least 8 pixels wide.
    if (i > 0 && pin.source != pins_[i - 1]->source) {
      grid->setColumnMinimumWidth(column++, 8);  // a gap between the two registers' pins
    }
    auto* number = new QLabel(QString::number(pin.number), box);
    auto* label = new QLabel(
        QString::fromLatin1(pin.label.data(), static_cast<qsizetype>(pin.label.size())), box);
    pinLevels_[i] = new QLabel(box);
    for (QLabel* cell : {number, label, pinLevels_[i]}) cell->setAlignment(Qt::AlignCenter);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    QFont bold = fixed;
    bold.setBold(true);
    pinLevels_[i]->setFont(bold);
    grid->addWidget(number, 0, column);
    grid->addWidget(label, 1, column);
    grid->addWidget(pinLevels_[i], 2, column);
    ++column;
  }
  pinNotes_ = new QLabel(box);
  // The notes span every column, gap included.
  grid->addWidget(pinNotes_, 3, 0, 1, column);
  return box;
}

void EmulatorWindow::Arrange(Arrangement arrangement) {
  arrangement_ = arrangement;
  // The parts stay this window's children; only the layouts that hold them
  // are made anew.
  while (QLayoutItem* item = grid_->takeAt(0)) delete item;
  // Clears stretch so that rows and columns used by the previous arrangement do not keep it.
  for (int row = 0; row < grid_->rowCount(); ++row) grid_->setRowStretch(row, 0);
  for (int column = 0; column < grid_->columnCount(); ++column) grid_->setColumnStretch(column, 0);

  const bool low = arrangement == Arrangement::kBand || arrangement == Arrangement::kTabbed;
  // The low arrangements spare the window's margins what the glass needs.
  if (low) {
    grid_->setContentsMargins(kLowMargin, kLowMargin, kLowMargin, kLowMargin);
    grid_->setSpacing(kLowMargin);
  } else {
    grid_->unsetContentsMargins();
    grid_->setSpacing(-1);
  }
  // The low arrangements let a dot shrink to 2 pixels; the others keep the full pitch as their
  // least.
  glass_->SetSmallestPitch(low ? kLowPitch : GlassView::kFullPitch);
  // Counters run in two columns in the low arrangements and in one otherwise.
  FlowCounters(low ? 2 : 1);
  auto* glassColumn = new QVBoxLayout;
  glassColumn->addWidget(glass_, 1);
  // In tabs, the button goes beside them, where it takes none of the glass's height.
  if (arrangement != Arrangement::kTabbed) glassColumn->addWidget(save_, 0, Qt::AlignRight);
  const auto stateColumn = [this] {
    auto* state = new QVBoxLayout;
    for (QWidget* box : {controllerBox_, parametersBox_, pinsBox_}) state->addWidget(box);
    state->addStretch(1);
    return state;
  };
  // The grid's column count, so that the notice and the strips span the full width.
  int columns = 2;
  switch (arrangement) {
    case Arrangement::kWide:
      // The state and the counters in two columns beside the glass, the log
      // below the glass.
      grid_->addLayout(glassColumn, 1, 0);
      grid_->addLayout(stateColumn(), 1, 1);
      grid_->addWidget(logBox_, 2, 0);
      grid_->addWidget(counters_, 2, 1);
      grid_->setRowStretch(1, 1);
      grid_->setColumnStretch(0, 1);
      break;
    case Arrangement::kTall:
      // The state and the counters below the glass, the log at the bottom.
      grid_->addLayout(glassColumn, 1, 0, 1, 2);
      grid_->addLayout(stateColumn(), 2, 0);
      grid_->addWidget(counters_, 2, 1, Qt::AlignTop);
      grid_->addWidget(logBox_, 3, 0, 1, 2);
      grid_->setRowStretch(1, 1);
      break;
    case Arrangement::kBand:
      // Beside the glass: the controller, its parameters and the pins, and
      // below them the counters and the log.
      grid_->addLayout(glassColumn, 1, 0, 2, 1);
      grid_->addWidget(controllerBox_, 1, 1);
      grid_->addWidget(parametersBox_, 1, 2);
      grid_->addWidget(pinsBox_, 1, 3);
      grid_->addWidget(counters_, 2, 1, 1, 2, Qt::AlignTop);
      grid_->addWidget(logBox_, 2, 3);
      grid_->setRowStretch(2, 1);
      grid_->setColumnStretch(0, 1);
      columns = 4;
      break;
    case Arrangement::kTabbed:
      // Beside the glass: the tabs and the button, and below them the panes
      // of every tab in one place, those of the chosen tab shown.
      grid_->addLayout(glassColumn, 1, 0, 2, 1);
      grid_->addWidget(tabs_, 1, 1, Qt::AlignBottom | Qt::AlignLeft);
      grid_->addWidget(save_, 1, 2, Qt::AlignBottom | Qt::AlignRight);
      grid_->addWidget(controllerBox_, 2, 1, Qt::AlignTop);
      grid_->addWidget(parametersBox_, 2, 2, Qt::AlignTop);
      // Panes of different tabs share these cells. ShowPanes shows only the chosen tab's panes, so
      // they never overlap on screen.
      grid_->addWidget(pinsBox_, 2, 1, 1, 2, Qt::AlignTop);
      grid_->addWidget(counters_, 2, 1, 1, 2, Qt::AlignTop);
      grid_->addWidget(logBox_, 2, 1, 1, 2);
      grid_->setRowStretch(2, 1);
      grid_->setColumnStretch(0, 1);
      columns = 3;
      break;
  }
  if (notice_ != nullptr) grid_->addWidget(notice_, 0, 0, 1, columns);
  // Below the rows above, each under the one before.
  for (std::size_t i = 0; i < strips_.size(); ++i) {
    // Strips begin at row 4, below row 3, the lowest row any arrangement fills.
    grid_->addWidget(strips_[i], kFirstStripRow + static_cast<int>(i), 0, 1, columns);
  }
  // Applies the tab visibility for the new arrangement, showing every pane again when it is not
  // tabbed.
  ShowPanes(tabs_->currentIndex());
  // Now, not at the next turn of the event loop: the window's least size
  // follows the new arrangement before anyone resizes it.
  grid_->activate();
}

void EmulatorWindow::FlowCounters(int columns) {
  auto* grid = static_cast<QGridLayout*>(counters_->layout());
  const auto count = static_cast<int>(counterRows_.size());
  // Rounds up: 10 counters over 2 columns give 5 per column, so counter 7 lands in row 2, grid
  // columns 2 and 3.
  const int perColumn = (count + columns - 1) / columns;
  for (int i = 0; i < count; ++i) {
    const auto [name, value] = counterRows_[static_cast<std::size_t>(i)];
    grid->removeWidget(name);
    grid->removeWidget(value);
    grid->addWidget(name, i % perColumn, 2 * (i / perColumn));
    grid->addWidget(value, i % perColumn, 2 * (i / perColumn) + 1);
  }
  for (int column = 0; column < grid->columnCount(); ++column) {
    // Value columns (odd) stretch and name columns (even) do not.
    grid->setColumnStretch(column, column % 2);
  }
}

void EmulatorWindow::ShowPanes(int index) {
  const bool tabbed = arrangement_ == Arrangement::kTabbed;
  // The tab bar shows only in the tabbed arrangement.
  tabs_->setVisible(tabbed);
  const std::array<std::vector<QWidget*>, 4> panesOfTab{
      {{controllerBox_, parametersBox_}, {pinsBox_}, {counters_}, {logBox_}}};
  for (std::size_t tab = 0; tab < panesOfTab.size(); ++tab) {
    for (QWidget* pane : panesOfTab[tab]) {
      // A hidden pane keeps its room, so the window is as large for every tab.
      QSizePolicy policy = pane->sizePolicy();
      policy.setRetainSizeWhenHidden(tabbed);
      pane->setSizePolicy(policy);
      // A pane is visible in every untabbed arrangement, and only on its own tab when tabbed.
      pane->setVisible(!tabbed || static_cast<int>(tab) == index);
    }
  }
}

Placement EmulatorWindow::PlaceAndResize(const QRect& panel, const QRect& room,
                                         const QMargins& decoration) {
  // Each arrangement is applied in turn and measured by its least and preferred sizes.
  std::array<ArrangementSizes, 4> sizes;
  const std::array<Arrangement, 4> preferred{Arrangement::kWide, Arrangement::kTall,
                                             Arrangement::kBand, Arrangement::kTabbed};
  for (std::size_t i = 0; i < preferred.size(); ++i) {
    Arrange(preferred[i]);
    const QSize smallest = minimumSizeHint();
    // Both sizes are grown by the decoration so that PlaceBeside compares frames with frames. The
    // preferred size is never below the least.
    sizes[i] = {preferred[i], smallest.grownBy(decoration),
                sizeHint().expandedTo(smallest).grownBy(decoration)};
  }
  const Placement placement = PlaceBeside(panel, room, sizes);
  // The loop left the tabbed arrangement in force, so the chosen one is applied again.
  Arrange(placement.arrangement);
  // The chosen frame less the decoration gives this widget's own size.
  resize(placement.frame.size().shrunkBy(decoration));
  return placement;
}

void EmulatorWindow::ShowBeside(const QWidget& other) {
  // The panel keeps the keyboard.
  setAttribute(Qt::WA_ShowWithoutActivating);
  QWindow* handle = other.windowHandle();
  // With no native window, or one already exposed, the panel's frame is taken to be known and
  // placement happens at once.
  if (handle == nullptr || handle->isExposed()) {
    PlaceBesideAndShow(other);
    return;
  }
  // The frame a desktop gives the panel, and where, are known once the panel
  // is on the screen.
  const QPointer<const QWidget> panel(&other);
  new PanelWatch(handle, this, [this, panel] {
    if (panel != nullptr) PlaceBesideAndShow(*panel);
  });
}

void EmulatorWindow::PlaceBesideAndShow(const QWidget& other) {
  const QRect panel = other.frameGeometry();
  // A move or resize that leaves the panel's frame as it was does not place a visible window
  // again.
  if (isVisible() && panel == placedBeside_) return;
  placedBeside_ = panel;
  const QScreen* screen = other.screen();
  // Without a screen there is no room to fit into, so the window takes its natural size just right
  // of the panel, kPlacementGap away.
  if (screen == nullptr) {
    adjustSize();
    move(panel.right() + 1 + kPlacementGap, panel.top());
    show();
    return;
  }
  // This window is not shown yet, so its title bar and borders are taken to
  // be those of the panel.
  const QRect inner = other.geometry();
  // The title bar and borders on each side are the gaps between the panel's frame and its inner
  // geometry.
  const QMargins decoration(inner.left() - panel.left(), inner.top() - panel.top(),
                            panel.right() - inner.right(), panel.bottom() - inner.bottom());
  move(PlaceAndResize(panel, screen->availableGeometry(), decoration).frame.topLeft());
  show();
}

void EmulatorWindow::AddStrip(QWidget* strip) {
  strips_.push_back(strip);
  // Lays the window out again so that the new strip gets its own row.
  Arrange(arrangement_);
}

QPoint EmulatorWindow::DotCenter(int column, int row) const {
  // The dot's centre in glass coordinates is mapped into this window's coordinates.
  return glass_->mapTo(this, glass_->DotCenter(column, row));
}

QImage EmulatorWindow::GlassImage() const { return glass_->grab().toImage(); }

QString EmulatorWindow::SaveImage(const QString& path, ImageKind kind) const {
  // Exact dots give a 102 × 65 picture of the controller's dots; otherwise the glass is grabbed as
  // it is painted.
  const QImage image =
      kind == ImageKind::kExactDots ? DotsImage(display_.Controller().Shown()) : GlassImage();
  const auto refuse = [&path](const QString& why) {
    return QStringLiteral("Cannot save the image to %1: %2. Choose a folder you may write to.")
        .arg(path, why);
  };
  // Written beside the file and renamed into place: a failed save leaves
  // whatever was there before.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return refuse(file.errorString());
  if (!image.save(&file, "PNG")) {
    // Drops the partly written temporary file, leaving the target as it was.
    file.cancelWriting();
    return refuse(file.errorString());
  }
  if (!file.commit()) return refuse(file.errorString());
  return {};
}

void EmulatorWindow::AskAndSaveImage() {
  QFileDialog dialog(this, QStringLiteral("Save image"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const QString exact = QStringLiteral("Exact dots, 102 × 65 pixels (*.png)");
  dialog.setNameFilters({exact, QStringLiteral("The glass as drawn (*.png)")});
  dialog.setDefaultSuffix(QStringLiteral("png"));
  dialog.selectFile(QStringLiteral("lcd.png"));
  // A cancelled dialog or one with no file saves nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString error =
      SaveImage(dialog.selectedFiles().front(),
                dialog.selectedNameFilter() == exact ? ImageKind::kExactDots : ImageKind::kAsDrawn);
  if (error.isEmpty()) return;
  // The error also goes to standard error, besides the message box.
  std::cerr << "lcdpanel: " << error.toStdString() << '\n';
  QMessageBox box(QMessageBox::Critical, windowTitle(), error, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void EmulatorWindow::Refresh() {
  // The generation is stored first; the poll compares against it.
  shownGeneration_ = display_.Generation();
  for (const auto& [label, text] : bindings_) label->setText(text());

  const LineDecoder& wire = display_.Wire();
  const parport::ConnectorLevels& levels = wire.Levels();
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    const parport::Level level = levels.Of(*pins_[i]);
    // A level neither high nor low shows as a grey "?".
    const bool known = level == parport::Level::kHigh || level == parport::Level::kLow;
    const bool high = level == parport::Level::kHigh;
    QLabel* label = pinLevels_[i];
    label->setText(!known ? QStringLiteral("?") : high ? QStringLiteral("H") : QStringLiteral("L"));
    const QColor color = !known ? kUnknownColor : high ? kHighColor : kLowColor;
    // The palette is replaced only when the colour changes, not on every refresh.
    if (label->palette().color(QPalette::WindowText) != color) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, color);
      label->setPalette(palette);
    }
  }
  QString notes = QStringLiteral("Bits of the byte in progress: %1").arg(wire.PendingBits());
  // DataLinesInput is consulted only once the data levels are known.
  if (levels.DataKnown() && levels.DataLinesInput()) {
    notes += QStringLiteral("\nData lines are inputs");
  }
  if (levels.InterruptEnabled()) notes += QStringLiteral("\nPort interrupt enabled");
  pinNotes_->setText(notes);

  QStringList lines;
  const ByteLog& log = display_.Log();
  for (std::size_t i = 0; i < log.Size(); ++i) {
    // Index 0 is the newest entry, so the log reads newest first.
    lines << QString::fromStdString(Describe(log.FromNewest(i)));
  }
  log_->setPlainText(lines.join('\n'));

  // Screen readers get a dot count and the counters in place of the picture.
  glass_->setAccessibleDescription(DotsDescription(display_));
  glass_->update();
}

}  // namespace emulator

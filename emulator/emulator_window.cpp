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
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <cstddef>
#include <iostream>

#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "emulator/glass_view.h"
#include "emulator/window_placement.h"

namespace emulator {
namespace {

constexpr int kPollMilliseconds = 33;  // about 30 looks a second
const QColor kHighColor(0x1a, 0x7f, 0x2e);
const QColor kLowColor(0xb3, 0x26, 0x1e);
const QColor kUnknownColor(0x88, 0x88, 0x88);

QString Parameter(const std::optional<std::uint8_t>& value) {
  if (!value) return QStringLiteral("unknown");
  return QStringLiteral("%1 (0x%2)")
      .arg(*value)
      .arg(QString::number(*value, 16).toUpper().rightJustified(2, QChar('0')));
}

QString Count(std::uint64_t n) { return QLocale::c().toString(static_cast<qulonglong>(n)); }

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
  std::array<const parport::Pin*, parport::kPins.size()> pins{};
  std::size_t next = 0;
  for (const parport::Register source : {parport::Register::kData, parport::Register::kControl}) {
    for (const parport::Pin& pin : parport::kPins) {
      if (pin.source == source) pins[next++] = &pin;
    }
  }
  return pins;
}

}  // namespace

EmulatorWindow::EmulatorWindow(const EmulatedDisplay& display, bool noPortFound, QWidget* parent)
    : QWidget(parent, Qt::Window),
      display_(display),
      shownGeneration_(display.Generation()),
      glass_(new GlassView(display, this)),
      glassBox_(new QWidget(this)),
      pins_(PinsByRegister()),
      log_(new QPlainTextEdit(this)),
      poll_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Emulated display"));
  SetUpGlassBox();
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  grid_ = new QGridLayout(this);
  if (noPortFound) grid_->addWidget(NoPortNotice(this), 0, 0, 1, 2);

  const ControllerModel& controller = display_.Controller();
  const WireCounters& counters = display_.Wire().Counters();

  state_ = new QVBoxLayout;
  state_->addWidget(StateBox(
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
        }}}));
  state_->addWidget(
      StateBox(QStringLiteral("Parameters"),
               {{"HV-gen", [&controller] { return Parameter(controller.Params().hvGen); }},
                {"Vop", [&controller] { return Parameter(controller.Params().vop); }},
                {"Bias", [&controller] { return Parameter(controller.Params().bias); }},
                {"Temp", [&controller] { return Parameter(controller.Params().temp); }}}));
  state_->addWidget(PinsBox(fixed));
  state_->addStretch(1);

  log_->setReadOnly(true);
  log_->setFont(fixed);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setObjectName(QStringLiteral("log"));
  log_->setPlaceholderText(QStringLiteral("Nothing has been decoded yet."));
  logBox_ = new QGroupBox(QStringLiteral("Last decoded bytes, newest first"), this);
  (new QVBoxLayout(logBox_))->addWidget(log_);

  counters_ = StateBox(
      QStringLiteral("Counters"),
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
       {"Writes to other ports", [&counters] { return Count(counters.otherPortWrites); }}});
  counters_->setObjectName(QStringLiteral("counters"));
  Arrange(false);

  Refresh();
  connect(poll_, &QTimer::timeout, this, [this] {
    if (display_.Generation() != shownGeneration_) Refresh();
  });
  poll_->start(kPollMilliseconds);
}

void EmulatorWindow::SetUpGlassBox() {
  glass_->setObjectName(QStringLiteral("glass"));
  auto* save = new QPushButton(QStringLiteral("Save image…"), glassBox_);
  save->setObjectName(QStringLiteral("saveImage"));
  save->setToolTip(QStringLiteral("Saves a PNG of the dots (Ctrl+S). Ctrl+C copies the glass."));
  connect(save, &QPushButton::clicked, this, &EmulatorWindow::AskAndSaveImage);
  auto* glassColumn = new QVBoxLayout(glassBox_);
  glassColumn->setContentsMargins(0, 0, 0, 0);
  glassColumn->addWidget(glass_, 1);
  glassColumn->addWidget(save, 0, Qt::AlignRight);
  connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this,
          &EmulatorWindow::AskAndSaveImage);
  connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this,
          [this] { QGuiApplication::clipboard()->setImage(GlassImage()); });
}

QGroupBox* EmulatorWindow::StateBox(const QString& title, std::initializer_list<StateRow> rows) {
  auto* box = new QGroupBox(title, this);
  auto* grid = new QGridLayout(box);
  grid->setColumnStretch(1, 1);
  grid->setHorizontalSpacing(12);
  for (const StateRow& row : rows) {
    auto* value = new QLabel(box);
    value->setTextFormat(Qt::PlainText);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    const int at = grid->rowCount();
    grid->addWidget(new QLabel(QString::fromUtf8(row.name), box), at, 0);
    grid->addWidget(value, at, 1);
    bindings_.emplace_back(value, row.text);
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
  grid->addWidget(pinNotes_, 3, 0, 1, column);
  return box;
}

void EmulatorWindow::Arrange(bool tall) {
  grid_->removeWidget(glassBox_);
  grid_->removeItem(state_);
  grid_->removeWidget(logBox_);
  grid_->removeWidget(counters_);
  if (tall) {
    grid_->addWidget(glassBox_, 1, 0, 1, 2);
    grid_->addLayout(state_, 2, 0);
    grid_->addWidget(counters_, 2, 1, Qt::AlignTop);
    grid_->addWidget(logBox_, 3, 0, 1, 2);
  } else {
    grid_->addWidget(glassBox_, 1, 0);
    grid_->addLayout(state_, 1, 1);
    grid_->addWidget(logBox_, 2, 0);
    grid_->addWidget(counters_, 2, 1);
  }
  for (int row = 0; row < 4; ++row) grid_->setRowStretch(row, row == 1 ? 1 : 0);
  grid_->setColumnStretch(0, tall ? 0 : 1);
  // Now, not at the next turn of the event loop: the window's least size
  // follows the new arrangement before anyone resizes it.
  grid_->activate();
}

Placement EmulatorWindow::PlaceAndResize(const QRect& panel, const QRect& room,
                                         const QMargins& decoration) {
  std::array<ArrangementSizes, 2> sizes;  // wide, tall
  for (const bool tall : {false, true}) {
    Arrange(tall);
    const QSize smallest = minimumSizeHint();
    adjustSize();
    sizes[tall ? 1 : 0] = {smallest.grownBy(decoration), size().grownBy(decoration)};
  }
  const Placement placement = PlaceBeside(panel, room, sizes[0], sizes[1]);
  Arrange(placement.tall);
  resize(placement.frame.size().shrunkBy(decoration));
  return placement;
}

void EmulatorWindow::ShowBeside(const QWidget& other) {
  const QRect panel = other.frameGeometry();
  const QScreen* screen = other.screen();
  if (screen == nullptr) {
    adjustSize();
    move(panel.right() + 1 + kPlacementGap, panel.top());
    show();
    return;
  }
  // This window is not shown yet, so its title bar and borders are taken to
  // be those of the panel.
  const QRect inner = other.geometry();
  const QMargins decoration(inner.left() - panel.left(), inner.top() - panel.top(),
                            panel.right() - inner.right(), panel.bottom() - inner.bottom());
  move(PlaceAndResize(panel, screen->availableGeometry(), decoration).frame.topLeft());
  show();
}

void EmulatorWindow::AddStrip(QWidget* strip) {
  // Below the rows that Arrange fills, each under the one before.
  grid_->addWidget(strip, 4 + strips_++, 0, 1, 2);
}

QPoint EmulatorWindow::DotCenter(int column, int row) const {
  return glass_->mapTo(this, glass_->DotCenter(column, row));
}

QImage EmulatorWindow::GlassImage() const { return glass_->grab().toImage(); }

QString EmulatorWindow::SaveImage(const QString& path, ImageKind kind) const {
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
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString error =
      SaveImage(dialog.selectedFiles().front(),
                dialog.selectedNameFilter() == exact ? ImageKind::kExactDots : ImageKind::kAsDrawn);
  if (error.isEmpty()) return;
  std::cerr << "lcdpanel: " << error.toStdString() << '\n';
  QMessageBox box(QMessageBox::Critical, windowTitle(), error, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void EmulatorWindow::Refresh() {
  shownGeneration_ = display_.Generation();
  for (const auto& [label, text] : bindings_) label->setText(text());

  const LineDecoder& wire = display_.Wire();
  const parport::ConnectorLevels& levels = wire.Levels();
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    const parport::Level level = levels.Of(*pins_[i]);
    const bool known = level == parport::Level::kHigh || level == parport::Level::kLow;
    const bool high = level == parport::Level::kHigh;
    QLabel* label = pinLevels_[i];
    label->setText(!known ? QStringLiteral("?") : high ? QStringLiteral("H") : QStringLiteral("L"));
    const QColor color = !known ? kUnknownColor : high ? kHighColor : kLowColor;
    if (label->palette().color(QPalette::WindowText) != color) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, color);
      label->setPalette(palette);
    }
  }
  QString notes = QStringLiteral("Bits of the byte in progress: %1").arg(wire.PendingBits());
  if (levels.DataKnown() && levels.DataLinesInput()) {
    notes += QStringLiteral("\nData lines are inputs");
  }
  if (levels.InterruptEnabled()) notes += QStringLiteral("\nPort interrupt enabled");
  pinNotes_->setText(notes);

  QStringList lines;
  const ByteLog& log = display_.Log();
  for (std::size_t i = 0; i < log.Size(); ++i) {
    lines << QString::fromStdString(Describe(log.FromNewest(i)));
  }
  log_->setPlainText(lines.join('\n'));

  glass_->update();
}

}  // namespace emulator

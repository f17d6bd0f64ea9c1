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
#include <QLinearGradient>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>

#include "emulator/contrast.h"
#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"

namespace emulator {
namespace {

constexpr int kPollMilliseconds = 33;  // about 30 looks a second
constexpr int kSmallestPitch = 5;      // pixels per dot: a 4-pixel dot and a 1-pixel gap
constexpr int kBezel = 10;
constexpr int kGlassMargin = 12;

const QColor kBezelColor(0x2b, 0x2d, 0x2a);
const QColor kGlassTop(0xa9, 0xb5, 0x94);
const QColor kGlassBottom(0x97, 0xa3, 0x84);
const QColor kInk(0x18, 0x1f, 0x16);

const QColor kHighColor(0x1a, 0x7f, 0x2e);
const QColor kLowColor(0xb3, 0x26, 0x1e);
const QColor kUnknownColor(0x88, 0x88, 0x88);

// Lit liquid crystal casts a shadow this much as dark as itself.
constexpr double kShadow = 0.22;

// The glass colour at fraction t of the way down the pane.
QColor GlassAt(double t) {
  auto channel = [t](int top, int bottom) {
    return static_cast<int>(std::lround(top + (bottom - top) * t));
  };
  return {channel(kGlassTop.red(), kGlassBottom.red()),
          channel(kGlassTop.green(), kGlassBottom.green()),
          channel(kGlassTop.blue(), kGlassBottom.blue())};
}

QColor Mix(const QColor& glass, double darkness) {
  auto channel = [darkness](int from, int to) {
    return static_cast<int>(std::lround(from + (to - from) * darkness));
  };
  return {channel(glass.red(), kInk.red()), channel(glass.green(), kInk.green()),
          channel(glass.blue(), kInk.blue())};
}

QString Parameter(const std::optional<std::uint8_t>& value) {
  if (!value) return QStringLiteral("unknown");
  return QStringLiteral("%1 (0x%2)")
      .arg(*value)
      .arg(QString::number(*value, 16).toUpper().rightJustified(2, QChar('0')));
}

QString Count(std::uint64_t n) { return QLocale::c().toString(static_cast<qulonglong>(n)); }

// One pin of the connector as the state panel shows it.
struct PinView {
  int pin;
  const char* role;
};
constexpr std::array<PinView, 12> kPins{{{2, "D0"},
                                         {3, "D1"},
                                         {4, "D2"},
                                         {5, "D3"},
                                         {6, "D4"},
                                         {7, "D5"},
                                         {8, "D6"},
                                         {9, "D7"},
                                         {1, "SDA"},
                                         {14, "CLK"},
                                         {16, "Init"},
                                         {17, "SelIn"}}};

}  // namespace

// The glass: a dark bezel, a greenish-grey pane, and the dots drawn as square
// cells whose ink follows the display mode and the operating voltage.
class GlassView : public QWidget {
 public:
  GlassView(const EmulatedDisplay& display, QWidget* parent) : QWidget(parent), display_(display) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(Span(kColumns, kSmallestPitch), Span(kRows, kSmallestPitch));
  }

  [[nodiscard]] QSize sizeHint() const override {
    return {Span(kColumns, kSmallestPitch), Span(kRows, kSmallestPitch)};
  }

  [[nodiscard]] QPoint DotCenter(int column, int row) const {
    const int pitch = Pitch();
    return Origin(pitch) + QPoint(column * pitch + (pitch - 1) / 2, row * pitch + (pitch - 1) / 2);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());

    const int pitch = Pitch();
    const QPoint origin = Origin(pitch);
    const QRect dots(origin, QSize(kColumns * pitch - 1, kRows * pitch - 1));
    const QRect glass = dots.adjusted(-kGlassMargin, -kGlassMargin, kGlassMargin, kGlassMargin);
    const QRect bezel = glass.adjusted(-kBezel, -kBezel, kBezel, kBezel);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBezelColor);
    painter.drawRoundedRect(bezel, 8, 8);
    QLinearGradient pane(glass.topLeft(), glass.bottomLeft());
    pane.setColorAt(0, kGlassTop);
    pane.setColorAt(1, kGlassBottom);
    painter.setBrush(pane);
    painter.drawRoundedRect(glass, 3, 3);
    painter.drawImage(origin, Dots(pitch, origin.y() - glass.top(), glass.height()));
  }

 private:
  static int Span(int dots, int pitch) { return dots * pitch - 1 + 2 * (kGlassMargin + kBezel); }

  [[nodiscard]] int Pitch() const {
    const int room = kGlassMargin + kBezel;
    return std::max(kSmallestPitch, std::min((width() - 2 * room + 1) / kColumns,
                                             (height() - 2 * room + 1) / kRows));
  }

  [[nodiscard]] QPoint Origin(int pitch) const {
    return {(width() - (kColumns * pitch - 1)) / 2, (height() - (kRows * pitch - 1)) / 2};
  }

  // The dot field at pitch pixels per dot: each dot a (pitch - 1)-pixel
  // square, a one-pixel gap of bare glass to its right and below, and under a
  // lit dot a faint shadow on the reflector, one pixel down and to the right.
  // top is where the field starts within the glass, of height glassHeight.
  const QImage& Dots(int pitch, int top, int glassHeight) {
    const QSize size(kColumns * pitch - 1, kRows * pitch - 1);
    if (image_.size() != size) image_ = QImage(size, QImage::Format_RGB32);
    const ControllerModel& controller = display_.Controller();
    const Contrast contrast = ContrastForVop(controller.Params().vop);
    std::array<bool, kColumns> lit{};
    for (int y = 0; y < size.height(); ++y) {
      const int row = y / pitch;
      const int within = y % pitch;
      if (within == 0) {
        for (int column = 0; column < kColumns; ++column) {
          lit[column] = controller.DotShown(column, row);
        }
      }
      const QColor glass = GlassAt(static_cast<double>(top + y) / glassHeight);
      const QRgb bare = glass.rgb();
      const QRgb ink = Mix(glass, contrast.lit).rgb();
      const QRgb clear = Mix(glass, contrast.unlit).rgb();
      const QRgb shadow = Mix(glass, std::max(contrast.unlit, contrast.lit * kShadow)).rgb();
      auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
      for (int column = 0; column < kColumns; ++column) {
        QRgb* cell = line + static_cast<std::ptrdiff_t>(column) * pitch;
        const bool gapColumnInside = column + 1 < kColumns;
        if (within < pitch - 1) {
          std::fill(cell, cell + pitch - 1, lit[column] ? ink : clear);
          if (gapColumnInside) cell[pitch - 1] = lit[column] && within >= 1 ? shadow : bare;
        } else {
          cell[0] = bare;
          std::fill(cell + 1, cell + (gapColumnInside ? pitch : pitch - 1),
                    lit[column] ? shadow : bare);
        }
      }
    }
    return image_;
  }

  const EmulatedDisplay& display_;
  QImage image_;
};

EmulatorWindow::EmulatorWindow(const EmulatedDisplay& display, bool noPortFound, QWidget* parent)
    : QWidget(parent, Qt::Window),
      display_(display),
      shownGeneration_(display.Generation()),
      glass_(new GlassView(display, this)),
      glassBox_(new QWidget(this)),
      log_(new QPlainTextEdit(this)),
      poll_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Emulated display"));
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
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  grid_ = new QGridLayout(this);
  if (noPortFound) {
    auto* notice = new QLabel(
        QStringLiteral("No parallel port was found, so the panel drives this emulated display. "
                       "To use a port, set LCDPANEL_PORT=ppdev:/dev/parportN."),
        this);
    notice->setWordWrap(true);
    notice->setStyleSheet(
        QStringLiteral("QLabel { background: #fff4ce; color: #4a3b00; border: 1px solid #e0c870;"
                       " border-radius: 4px; padding: 6px; }"));
    grid_->addWidget(notice, 0, 0, 1, 2);
  }

  // A titled box of "name  value" rows; each value is bound to what it shows.
  auto table = [this](
                   const QString& title,
                   std::initializer_list<std::pair<const char*, std::function<QString()>>> rows) {
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);
    for (const auto& [name, text] : rows) {
      auto* value = new QLabel(box);
      value->setTextFormat(Qt::PlainText);
      QFont bold = value->font();
      bold.setBold(true);
      value->setFont(bold);
      const int row = grid->rowCount();
      grid->addWidget(new QLabel(QString::fromUtf8(name), box), row, 0);
      grid->addWidget(value, row, 1);
      bindings_.emplace_back(value, text);
    }
    return box;
  };
  const ControllerModel& controller = display_.Controller();
  const WireCounters& counters = display_.Wire().Counters();

  state_ = new QVBoxLayout;
  state_->addWidget(table(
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
      table(QStringLiteral("Parameters"),
            {{"HV-gen", [&controller] { return Parameter(controller.Params().hvGen); }},
             {"Vop", [&controller] { return Parameter(controller.Params().vop); }},
             {"Bias", [&controller] { return Parameter(controller.Params().bias); }},
             {"Temp", [&controller] { return Parameter(controller.Params().temp); }}}));

  auto* pins = new QGroupBox(QStringLiteral("Pins"), this);
  auto* pinGrid = new QGridLayout(pins);
  pinGrid->setHorizontalSpacing(6);
  for (std::size_t i = 0; i < kPins.size(); ++i) {
    const int column = static_cast<int>(i) + (i >= 8 ? 1 : 0);  // a gap between data and control
    auto* number = new QLabel(QString::number(kPins[i].pin), pins);
    auto* role = new QLabel(QString::fromLatin1(kPins[i].role), pins);
    pinLevels_[i] = new QLabel(pins);
    for (QLabel* label : {number, role, pinLevels_[i]}) label->setAlignment(Qt::AlignCenter);
    QFont small = role->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    role->setFont(small);
    QFont bold = fixed;
    bold.setBold(true);
    pinLevels_[i]->setFont(bold);
    pinGrid->addWidget(number, 0, column);
    pinGrid->addWidget(role, 1, column);
    pinGrid->addWidget(pinLevels_[i], 2, column);
  }
  pinGrid->setColumnMinimumWidth(8, 8);
  pinNotes_ = new QLabel(pins);
  pinGrid->addWidget(pinNotes_, 3, 0, 1, static_cast<int>(kPins.size()) + 1);
  state_->addWidget(pins);
  state_->addStretch(1);

  log_->setReadOnly(true);
  log_->setFont(fixed);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setObjectName(QStringLiteral("log"));
  log_->setPlaceholderText(QStringLiteral("Nothing has been decoded yet."));
  logBox_ = new QGroupBox(QStringLiteral("Last decoded bytes, newest first"), this);
  (new QVBoxLayout(logBox_))->addWidget(log_);

  counters_ =
      table(QStringLiteral("Counters"),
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
  Arrange(false);

  Refresh();
  connect(poll_, &QTimer::timeout, this, [this] {
    if (display_.Generation() != shownGeneration_) Refresh();
  });
  poll_->start(kPollMilliseconds);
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
  grid_->invalidate();
}

void EmulatorWindow::ShowBeside(const QWidget& other) {
  constexpr int kGap = 12;
  const QRect panel = other.frameGeometry();
  const QScreen* screen = other.screen();
  if (screen == nullptr) {
    adjustSize();
    move(panel.right() + 1 + kGap, panel.top());
    show();
    return;
  }
  const QRect room = screen->availableGeometry();
  // The free parts of the screen right of, left of and below the panel, in
  // that order of preference. The window takes the first it fits in, wide if
  // it can, else tall, and shrinks to it if need be.
  const std::array<QRect, 3> sides{
      QRect(QPoint(panel.right() + 1 + kGap, room.top()), room.bottomRight()),
      QRect(room.topLeft(), QPoint(panel.left() - 1 - kGap, room.bottom())),
      QRect(QPoint(room.left(), panel.bottom() + 1 + kGap), room.bottomRight())};
  for (bool tall : {false, true}) {
    Arrange(tall);
    const QSize smallest = minimumSizeHint();
    const auto* side = std::find_if(sides.begin(), sides.end(), [&](const QRect& r) {
      return r.width() >= smallest.width() && r.height() >= smallest.height();
    });
    if (side == sides.end()) continue;
    adjustSize();
    resize(size().boundedTo(side->size()));
    const int x = side == sides.begin() + 1 ? side->right() + 1 - width() : side->left();
    move(x, std::clamp(panel.top(), side->top(), side->bottom() + 1 - height()));
    show();
    return;
  }
  // No room beside the panel: the arrangement and corner of the screen that
  // cover the least of it. The panel stays in front.
  bool bestTall = false;
  QRect best;
  qint64 leastCovered = std::numeric_limits<qint64>::max();
  for (bool tall : {false, true}) {
    Arrange(tall);
    adjustSize();
    const QSize wanted = size().boundedTo(room.size());
    for (const QPoint corner :
         {room.topLeft(), QPoint(room.right() + 1 - wanted.width(), room.top()),
          QPoint(room.left(), room.bottom() + 1 - wanted.height()),
          QPoint(room.right() + 1 - wanted.width(), room.bottom() + 1 - wanted.height())}) {
      const QRect placed(corner, wanted);
      const QRect covered = placed.intersected(panel);
      const qint64 area = covered.isEmpty() ? 0 : qint64{covered.width()} * covered.height();
      if (area < leastCovered) {
        leastCovered = area;
        best = placed;
        bestTall = tall;
      }
    }
  }
  Arrange(bestTall);
  resize(best.size());
  move(best.topLeft());
  show();
}

void EmulatorWindow::AddStrip(QWidget* strip) {
  grid_->addWidget(strip, 4, 0, 1, 2);  // below the rows that Arrange fills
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
  const ConnectorLevels& levels = wire.Levels();
  for (std::size_t i = 0; i < kPins.size(); ++i) {
    const bool data = i < 8;
    const bool known = data ? wire.DataDriven() : levels.controlKnown;
    bool high = false;
    if (data) {
      high = levels.DataPin(static_cast<int>(i));
    } else {
      high = std::array{levels.pin1, levels.pin14, levels.pin16, levels.pin17}[i - 8];
    }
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
  if (levels.dataKnown && levels.dataLinesInput) notes += QStringLiteral("\nData lines are inputs");
  if (levels.interruptEnabled) notes += QStringLiteral("\nPort interrupt enabled");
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

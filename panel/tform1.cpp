#include "panel/tform1.h"

#include <QEvent>
#include <QSignalBlocker>
#include <array>
#include <utility>

#include "link/link.h"
#include "panel/operation_text.h"
#include "panel/panel_operations.h"
#include "portio/installed_backend.h"

namespace {

// What a control sends, as the menu's entries say it: its word and its help.
QString Sends(const panel::Operation& operation) {
  return panel::OperationTip(QString::fromStdString(operation.Synopsis()), operation);
}

}  // namespace

TForm1::TForm1(panel::PanelPort port, QWidget* parent)
    : QWidget(parent), model_(std::move(port)), menu_(new panel::OperationsMenu(model_, this)) {
  // The model is one of the window's components, found by its children's
  // names as the controls are: Timer1 among them.
  model_.setParent(this);
  ui_.setupUi(this);
  ui_.Image1->Show(model_);
  // Labels size themselves to their text, from the start as after every change.
  for (QLabel* label : {ui_.Label1, ui_.Label2, ui_.Label3, ui_.Label4}) label->adjustSize();
  // Designer files hold widgets only, so the clock timer is bound here.
  connect(model_.Timer1(), &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(&model_, &panel::PanelModel::ParametersChanged, this, &TForm1::ShowParameters);
  connect(&model_, &panel::PanelModel::PlaySwitched, this, &TForm1::ShowPlay);
  ui_.Image1->installEventFilter(this);
  BindOtherButtons();
  DescribeControls();
  // The operations without a control are a click of the right button away,
  // anywhere on the form but the picture, whose menu loads and saves it.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->popup(mapToGlobal(at)); });
  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {}

void TForm1::FormDestroy() {
  LinesOff();
  portio::EndOfOperation();
}

void TForm1::Button3Click() { RunControl(*ui_.Button3); }

void TForm1::Button1Click() { RunControl(*ui_.Button1); }

void TForm1::Button2Click() { RunControl(*ui_.Button2); }

void TForm1::Button4Click() { RunControl(*ui_.Button4); }

void TForm1::Button7Click() { RunControl(*ui_.Button7); }

void TForm1::Button8Click() { RunControl(*ui_.Button8); }

void TForm1::TrackBar1Change() {
  model_.ChangeParameters({ui_.TrackBar1->Position(), ui_.TrackBar2->Position(),
                           ui_.TrackBar3->Position(), ui_.TrackBar4->Position()});
}

void TForm1::Button5Click() { RunControl(*ui_.Button5); }

void TForm1::Button6Click() { RunControl(*ui_.Button6); }

void TForm1::Timer1Timer() { model_.Tick(); }

void TForm1::RunControl(const QObject& control) {
  const panel::Operation* operation = panel::OperationOfControl(control.objectName().toStdString());
  if (operation != nullptr) panel::RunOperation({operation}, model_);
}

void TForm1::BindOtherButtons() {
  for (const panel::Operation& operation : panel::Operations()) {
    if (operation.control.empty()) continue;
    const QString name = QString::fromLatin1(operation.control);
    auto* button = findChild<QPushButton*>(name);
    // form1.ui binds a button with a handler of its own by the handler's name.
    if (button == nullptr || metaObject()->indexOfSlot((name + "Click()").toLatin1()) >= 0) {
      continue;
    }
    connect(button, &QPushButton::clicked, this, [this, button] { RunControl(*button); });
  }
}

std::array<TForm1::SliderRow, 4> TForm1::SliderRows() const {
  return {{{ui_.Label1, "HV-gen", ui_.TrackBar1, panel::kHvGen},
           {ui_.Label2, "Vop", ui_.TrackBar2, panel::kVop},
           {ui_.Label3, "Bias", ui_.TrackBar3, panel::kBias},
           {ui_.Label4, "Temp", ui_.TrackBar4, panel::kTemp}}};
}

void TForm1::DescribeControls() {
  for (const panel::Operation& operation : panel::Operations()) {
    if (operation.control.empty()) continue;
    auto* button = findChild<QPushButton*>(QString::fromLatin1(operation.control));
    if (button == nullptr) continue;
    button->setToolTip(Sends(operation) + QLatin1Char('.'));
    button->setAccessibleDescription(button->toolTip());
  }
  // The labels keep their stored captions until a slider first moves; the
  // sliders carry the names, and their values, from the start.
  for (const SliderRow& row : SliderRows()) {
    const QString name = QString::fromLatin1(row.name);
    row.slider->setAccessibleName(name);
    row.slider->setAccessibleDescription(
        QStringLiteral("%1; %2 from %3 to %4.")
            .arg(Sends(*panel::OperationOfControl(row.slider->objectName().toStdString())), name)
            .arg(row.slider->minimum())
            .arg(row.slider->maximum()));
    row.label->setAccessibleDescription(
        QStringLiteral("The %1 slider's value, shown from its first move.").arg(name));
  }
}

void TForm1::ShowParameters() {
  for (const SliderRow& row : SliderRows()) {
    const int position = model_.Positions()[row.parameter];
    // A word moves the slider; a slider that reported is there already.
    if (row.slider->Position() != position) {
      const QSignalBlocker quiet(row.slider);
      row.slider->setValue(position);
    }
    row.label->setText(QString::fromLatin1(row.name) + QLatin1Char(' ') +
                       QString::number(position));
    row.label->adjustSize();  // grows to the right; the left edge stays put
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A play's figures change with every frame; the tip says them as they are.
  if (watched == ui_.Image1 && event->type() == QEvent::ToolTip && model_.Playing()) ShowPlay();
  return QWidget::eventFilter(watched, event);
}

void TForm1::ShowPlay() {
  ui_.Image1->setToolTip(
      (model_.Playing() ? QStringLiteral("Playing: ") : QStringLiteral("Last play: ")) +
      QString::fromStdString(model_.PlayMeter().Summary()));
}

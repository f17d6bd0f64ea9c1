#include "panel/tform1.h"

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "link/link.h"
#include "portio/installed_backend.h"

namespace {

// Makes the writes of operation one whole operation at the port. The end is
// a plain call after it rather than a guard's destructor: ending can throw
// too, and must not while an error from the operation unwinds.
template <typename Operation>
void RunOperation(const Operation& operation) {
  operation();
  portio::EndOfOperation();
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      timer1_(new QTimer(this)),
      clockFace_(display::ClockFace::FromSystem()),
      localeChange_(clockFace_) {
  ui_.setupUi(this);
  ui_.Image1->SetPicture(display::BuiltinPicture());
  qApp->installEventFilter(&localeChange_);
  // Labels size themselves to their text, from the start as after every change.
  for (QLabel* label : {ui_.Label1, ui_.Label2, ui_.Label3, ui_.Label4}) label->adjustSize();
  // Designer files hold widgets only, so the clock timer is set up here.
  timer1_->setInterval(500);
  connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {}

void TForm1::Do(const panel::PanelOperation& operation) {
  using Control = panel::PanelOperation::Control;
  switch (operation.control) {
    case Control::kInit:
      return ui_.Button3->click();
    case Control::kCls:
      return ui_.Button1->click();
    case Control::kFill:
      return ui_.Button4->click();
    case Control::kFill102:
      return ui_.Button8->click();
    case Control::kDraw:
      return ui_.Button5->click();
    case Control::kReset:
      return ui_.Button2->click();
    case Control::kOff:
      return ui_.Button7->click();
    case Control::kTime:
      return ui_.Button6->click();
    case Control::kSlider: {
      panel::TrackBar* const sliders[] = {ui_.TrackBar1, ui_.TrackBar2, ui_.TrackBar3,
                                          ui_.TrackBar4};
      panel::TrackBar* slider = sliders[operation.slider];
      // A slider already there raises no change of its own, but the word
      // still sends the parameters, as a step onto the same place does.
      if (slider->value() == operation.value) return TrackBar1Change();
      return slider->setValue(operation.value);
    }
    case Control::kPause:
      return;
  }
}

void TForm1::FormDestroy() { RunOperation(LinesOff); }

void TForm1::Button3Click() {
  StopClock();
  RunOperation(InitDisplay);
}

void TForm1::Button1Click() {
  StopClock();
  RunOperation(ClearDisplay);
}

void TForm1::Button2Click() { RunOperation(PulseReset); }

void TForm1::Button4Click() { RunOperation(FillDisplay); }

void TForm1::Button7Click() { RunOperation(LinesOff); }

void TForm1::Button8Click() { RunOperation(FillRamp); }

void TForm1::TrackBar1Change() {
  const struct {
    QLabel* label;
    const char* prefix;
    panel::TrackBar* slider;
  } rows[] = {{ui_.Label1, "HV-gen ", ui_.TrackBar1},
              {ui_.Label2, "Vop ", ui_.TrackBar2},
              {ui_.Label3, "Bias ", ui_.TrackBar3},
              {ui_.Label4, "Temp ", ui_.TrackBar4}};
  for (const auto& row : rows) {
    row.label->setText(row.prefix + QString::number(row.slider->Position()));
    row.label->adjustSize();  // grows to the right; the left edge stays put
  }
  RunOperation([this] {
    SendParameters(static_cast<std::uint8_t>(ui_.TrackBar1->Position()),
                   static_cast<std::uint8_t>(ui_.TrackBar2->Position()),
                   static_cast<std::uint8_t>(ui_.TrackBar3->Position()),
                   static_cast<std::uint8_t>(ui_.TrackBar4->Position()));
  });
}

void TForm1::Button5Click() {
  RunOperation([this] { SendPicture(ui_.Image1->Picture()); });
}

void TForm1::Button6Click() {
  // QTimer::start restarts a running timer; a running clock keeps its pace.
  if (timer1_->isActive()) return;
  timer1_->start();
  emit ClockSwitched(true);
}

void TForm1::StopClock() {
  if (!timer1_->isActive()) return;
  timer1_->stop();
  emit ClockSwitched(false);
}

void TForm1::Timer1Timer() {
  RunOperation(
      [this] { ui_.Image1->Change([this](QImage& picture) { ClockTick(picture, clockFace_); }); });
}

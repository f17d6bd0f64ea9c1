#include "panel/tform1.h"

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "link/link.h"
#include "portio/dlportio.h"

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
      Timer1(new QTimer(this)),
      clockFace_(display::ClockFace::FromSystem()),
      localeChange_(clockFace_) {
  setupUi(this);
  Image1->SetPicture(display::BuiltinPicture());
  qApp->installEventFilter(&localeChange_);
  // Labels size themselves to their text, from the start as after every change.
  for (QLabel* label : {Label1, Label2, Label3, Label4}) label->adjustSize();
  // Designer files hold widgets only, so the clock timer is set up here.
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {}

void TForm1::Do(const panel::PanelOperation& operation) {
  using Control = panel::PanelOperation::Control;
  switch (operation.control) {
    case Control::kInit:
      return Button3->click();
    case Control::kCls:
      return Button1->click();
    case Control::kFill:
      return Button4->click();
    case Control::kFill102:
      return Button8->click();
    case Control::kDraw:
      return Button5->click();
    case Control::kReset:
      return Button2->click();
    case Control::kOff:
      return Button7->click();
    case Control::kTime:
      return Button6->click();
    case Control::kSlider: {
      panel::TrackBar* const sliders[] = {TrackBar1, TrackBar2, TrackBar3, TrackBar4};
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
  } rows[] = {{Label1, "HV-gen ", TrackBar1},
              {Label2, "Vop ", TrackBar2},
              {Label3, "Bias ", TrackBar3},
              {Label4, "Temp ", TrackBar4}};
  for (const auto& row : rows) {
    row.label->setText(row.prefix + QString::number(row.slider->Position()));
    row.label->adjustSize();  // grows to the right; the left edge stays put
  }
  RunOperation([this] {
    SendParameters(static_cast<std::uint8_t>(TrackBar1->Position()),
                   static_cast<std::uint8_t>(TrackBar2->Position()),
                   static_cast<std::uint8_t>(TrackBar3->Position()),
                   static_cast<std::uint8_t>(TrackBar4->Position()));
  });
}

void TForm1::Button5Click() {
  RunOperation([this] { SendPicture(Image1->Picture()); });
}

void TForm1::Button6Click() {
  // QTimer::start restarts a running timer; a running clock keeps its pace.
  if (Timer1->isActive()) return;
  Timer1->start();
  emit ClockSwitched(true);
}

void TForm1::StopClock() {
  if (!Timer1->isActive()) return;
  Timer1->stop();
  emit ClockSwitched(false);
}

void TForm1::Timer1Timer() {
  RunOperation(
      [this] { Image1->Change([this](QImage& picture) { ClockTick(picture, clockFace_); }); });
}

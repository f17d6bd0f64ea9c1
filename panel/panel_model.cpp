#include "panel/panel_model.h"

#include <QCoreApplication>
#include <cstdint>
#include <utility>

#include "display/display_operations.h"
#include "display/picture_transfer.h"
#include "emulator/dots_image.h"
#include "emulator/emulated_display.h"
#include "parport/abbreviated.h"
#include "portio/installed_backend.h"

namespace panel {

PanelModel::PanelModel(PanelPort port, QObject* parent)
    : QObject(parent),
      port_(std::move(port)),
      timer1_(new QTimer(this)),
      picture_(display::BuiltinPicture()),
      clockFace_(display::ClockFace::FromSystem()),
      localeChange_(clockFace_) {
  for (std::size_t i = 0; i < kParameterCount; ++i) positions_[i] = kParameterRanges[i].minimum;
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(500);
  QCoreApplication::instance()->installEventFilter(&localeChange_);
}

void PanelModel::ChangeParameters(const ParameterPositions& positions) {
  positions_ = positions;
  emit ParametersChanged();
  ::SendParameters(
      static_cast<std::uint8_t>(positions_[kHvGen]), static_cast<std::uint8_t>(positions_[kVop]),
      static_cast<std::uint8_t>(positions_[kBias]), static_cast<std::uint8_t>(positions_[kTemp]));
  portio::EndOfOperation();
}

void PanelModel::MoveSlider(Parameter parameter, int position) {
  ParameterPositions moved = positions_;
  moved[parameter] = position;
  ChangeParameters(moved);
}

void PanelModel::StartClock() {
  // QTimer::start restarts a running timer; a running clock keeps its pace.
  if (timer1_->isActive()) return;
  timer1_->start();
  emit ClockSwitched(true);
}

void PanelModel::StopClock() {
  if (!timer1_->isActive()) return;
  timer1_->stop();
  emit ClockSwitched(false);
}

void PanelModel::Tick() {
  ClockTick(picture_, clockFace_);
  emit PictureChanged();
  portio::EndOfOperation();
}

void PanelModel::SetPicture(const QImage& picture) {
  picture_ = picture;
  emit PictureChanged();
}

void PanelModel::SendPicture() const {
  ::SendPicture(picture_);
  portio::EndOfOperation();
}

void PanelModel::SendText(const QString& text) {
  const display::DrawnText drawn = display::DrawText(text, settings_.text);
  ::SendPicture(drawn.picture);
  portio::EndOfOperation();
  if (drawn.cut) {
    emit TextCut(QStringLiteral("text='%1'")
                     .arg(QString::fromStdString(parport::Abbreviated(text.toStdString()))));
  }
}

QString PanelModel::LoadPicture(const QString& path) {
  const display::LoadedPicture loaded = display::LoadPanelPicture(path, dither_);
  if (loaded.error.isEmpty()) SetPicture(loaded.picture);
  return loaded.error;
}

QString PanelModel::SavePicture(const QString& path) const {
  return display::SavePanelPicture(picture_, path);
}

std::string PanelModel::SaveDisplay(const std::string& path) const {
  return emulator::SaveDotsPng(port_.display->Controller().Shown(), path);
}

}  // namespace panel

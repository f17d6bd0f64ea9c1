#pragma once

#include <QObject>

#include "display/clock.h"

namespace panel {

// Installed on the application (qApp->installEventFilter), makes face re-read
// the locale when the application receives QEvent::LocaleChange. Lets every
// event through.
class LocaleChangeFilter final : public QObject {
 public:
  explicit LocaleChangeFilter(display::ClockFace& face, QObject* parent = nullptr)
      : QObject(parent), face_(face) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  display::ClockFace& face_;
};

}  // namespace panel

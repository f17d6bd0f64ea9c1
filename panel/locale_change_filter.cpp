#include "panel/locale_change_filter.h"

#include <QCoreApplication>
#include <QEvent>

namespace panel {

bool LocaleChangeFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) {
    face_.ReadLocale();
  }
  return false;
}

}  // namespace panel

#include "panel/locale_change_filter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QObject>

#include "display/clock.h"
#include "display/time_format.h"

namespace {

using display::ClockFace;
using display::TimeFormatOf;
using display::TimeFormatSettings;
using panel::LocaleChangeFilter;

TEST(LocaleChangeFilterTest, OnlyTheApplicationsLocaleChangeMakesTheClockReadTheLocaleAgain) {
  TimeFormatSettings stale;
  stale.leadingZero = false;
  stale.separator = QStringLiteral("#");
  ASSERT_NE(stale, TimeFormatOf(QLocale::system()));
  ClockFace face(ClockFace::FromSystem().Font(), stale);
  LocaleChangeFilter filter(face);
  QCoreApplication::instance()->installEventFilter(&filter);

  QObject other;
  QEvent toOther(QEvent::LocaleChange);
  QCoreApplication::sendEvent(&other, &toOther);
  EXPECT_EQ(face.Format(), stale);

  QEvent toApplication(QEvent::LocaleChange);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &toApplication);
  EXPECT_EQ(face.Format(), TimeFormatOf(QLocale::system()));
  QCoreApplication::instance()->removeEventFilter(&filter);
}

}  // namespace

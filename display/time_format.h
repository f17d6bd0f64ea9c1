#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>

namespace display {

// The locale settings that make up the clock's long time format.
struct TimeFormatSettings {
  bool leadingZero = true;        // "09" rather than "9" for the hour
  bool twentyFourHour = true;     // otherwise 12-hour with a designator
  bool designatorBefore = false;  // 12-hour only: "PM 9:05:07" rather than "9:05:07 PM"
  QString separator = QStringLiteral(":");
  QString morning = QStringLiteral("AM");
  QString afternoon = QStringLiteral("PM");
  friend bool operator==(const TimeFormatSettings&, const TimeFormatSettings&) = default;
};

// The time of day as the clock writes it: hour, separator, two-digit minutes,
// separator, two-digit seconds; on a 12-hour clock the designator before or
// after, set off by a space, and hour 0 written as 12. The separator is used
// when it is one character, ":" stands in for a longer one, and an empty one
// leaves the fields side by side. Milliseconds are dropped, not rounded.
QString FormatLongTime(const TimeFormatSettings& settings, QTime time);

// The settings read from a time format in QLocale's notation ("h:mm:ss AP")
// and the designators. The separator is the literal text that stands both
// between the hour and the minutes and between the minutes and the seconds;
// where there is no such text (a suffix after each field, as in "H時mm分ss秒",
// or no seconds) it is ":".
TimeFormatSettings ReadTimeFormat(QStringView format, const QString& morning,
                                  const QString& afternoon);

// The settings of a locale's long time format and its designators.
TimeFormatSettings TimeFormatOf(const QLocale& locale);

}  // namespace display

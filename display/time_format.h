#pragma once

#include <QLocale>
#include <QString>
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

// The settings read from a locale's long time format and its designators.
// Where the format shows no minutes after the hour, the separator is ":".
TimeFormatSettings TimeFormatOf(const QLocale& locale);

}  // namespace display

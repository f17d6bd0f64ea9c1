#include "display/time_format.h"

#include <QStringView>

namespace display {
namespace {

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// One element of a Qt date-time format: a run of one pattern letter, or the
// literal text between such runs with its quoting removed.
struct FormatElement {
  QChar letter;  // null for literal text
  qsizetype count = 0;
  QString literal;
};

bool IsTimePatternLetter(QChar c) {
  return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u'z' || c == u'a' || c == u'A' ||
         c == u'p' || c == u'P' || c == u't';
}

QList<FormatElement> SplitFormat(QStringView format) {
  QList<FormatElement> elements;
  auto addLiteral = [&elements](QChar c) {
    if (elements.isEmpty() || !elements.back().letter.isNull()) elements.append(FormatElement{});
    elements.back().literal.append(c);
  };
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == u'\'') {
      // 'text' is literal text; '' inside or outside quotes is one quote.
      if (i + 1 < format.size() && format[i + 1] == u'\'') {
        addLiteral(c);
        i += 2;
        continue;
      }
      for (++i; i < format.size(); ++i) {
        if (format[i] != u'\'') {
          addLiteral(format[i]);
        } else if (i + 1 < format.size() && format[i + 1] == u'\'') {
          addLiteral(format[i]);
          ++i;
        } else {
          break;
        }
      }
      ++i;
      continue;
    }
    if (!IsTimePatternLetter(c)) {
      addLiteral(c);
      ++i;
      continue;
    }
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    elements.append(FormatElement{c, run, {}});
    i += run;
  }
  return elements;
}

// Where a field stands among the elements (-1: nowhere), and the literal text
// just before it.
struct Field {
  qsizetype at = -1;
  QString before;
};

// The field of letter when it is the next field after the element at from,
// with nothing or literal text between them.
Field NextField(const QList<FormatElement>& elements, qsizetype from, QChar letter) {
  if (from < 0) return {};
  qsizetype i = from + 1;
  QString before;
  if (i < elements.size() && elements[i].letter.isNull()) before = elements[i++].literal;
  if (i < elements.size() && elements[i].letter == letter) return {i, before};
  return {};
}

}  // namespace

QString FormatLongTime(const TimeFormatSettings& settings, QTime time) {
  int hour = time.hour();
  const QString& designator = hour < 12 ? settings.morning : settings.afternoon;
  if (!settings.twentyFourHour) {
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  const QString separator =
      settings.separator.size() > 1 ? QStringLiteral(":") : settings.separator;
  QString text = settings.leadingZero ? TwoDigits(hour) : QString::number(hour);
  text += separator + TwoDigits(time.minute()) + separator + TwoDigits(time.second());
  if (settings.twentyFourHour) return text;
  return settings.designatorBefore ? designator + u' ' + text : text + u' ' + designator;
}

TimeFormatSettings ReadTimeFormat(QStringView format, const QString& morning,
                                  const QString& afternoon) {
  const QList<FormatElement> elements = SplitFormat(format);
  TimeFormatSettings settings;
  settings.morning = morning;
  settings.afternoon = afternoon;

  qsizetype hourAt = -1;
  qsizetype designatorAt = -1;
  for (qsizetype i = 0; i < elements.size(); ++i) {
    const QChar letter = elements[i].letter;
    if (hourAt < 0 && (letter == u'h' || letter == u'H')) hourAt = i;
    if (designatorAt < 0 && (letter == u'a' || letter == u'A')) designatorAt = i;
  }
  settings.twentyFourHour = designatorAt < 0;
  settings.designatorBefore = designatorAt >= 0 && hourAt >= 0 && designatorAt < hourAt;
  if (hourAt < 0) return settings;

  settings.leadingZero = elements[hourAt].count >= 2;
  const Field minutes = NextField(elements, hourAt, u'm');
  const Field seconds = NextField(elements, minutes.at, u's');
  if (minutes.at >= 0 && seconds.at >= 0 && minutes.before == seconds.before) {
    settings.separator = minutes.before;
  }
  return settings;
}

TimeFormatSettings TimeFormatOf(const QLocale& locale) {
  return ReadTimeFormat(locale.timeFormat(QLocale::LongFormat), locale.amText(), locale.pmText());
}

}  // namespace display

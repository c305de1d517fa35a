#include "CalendarStore.h"

#include <cmath>

CalendarStore& CalendarStore::shared() {
  static auto* store = new CalendarStore();
  return *store;
}

QString CalendarStore::relative(const Meeting& meeting, const QDateTime& now, const QLocale& locale) {
  const double seconds = static_cast<double>(now.msecsTo(meeting.start)) / 1000;
  if (seconds <= 0) return now < meeting.end ? QStringLiteral("now") : QStringLiteral("ended");
  const auto minutes = static_cast<long long>(std::ceil(seconds / 60));
  if (minutes < 60) return QStringLiteral("in %1 min").arg(minutes);
  if (minutes < 180) return QStringLiteral("in %1 h %2").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar('0'));
  return QStringLiteral("at ") + locale.toString(meeting.start.time(), QLocale::ShortFormat);
}

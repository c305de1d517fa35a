#pragma once
// Dates written the way the locale writes a set of fields: an ICU skeleton
// ("EEEEdMMMM": weekday, day and month; "j": the hour with the locale's day
// period) gives the locale's own order and punctuation.

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace SkeletonFormat {

// `date` in its own time zone's wall clock, in `locale`; without
// `dayPeriod` the locale's "AM"/"PM" (or "in the morning") is left out.
QString format(const QDateTime& date, const QString& skeleton, const QLocale& locale, bool dayPeriod = true);

}  // namespace SkeletonFormat

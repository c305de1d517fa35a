#pragma once
// The texts the meeting tile and the up-next page share: how soon the
// meeting starts, capitalised for a line of its own, and its time span.

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

#include "CalendarStore.h"

namespace MeetingText {

struct When {
  QString text;  // "In 5 min", "Now", "Ended", "At 6:00 PM"
  bool soon = false;
};

// The relative time at `now` with its first character upper-cased; soon
// from ten minutes before the start on, also once it has begun.
When when(const CalendarStore::Meeting& meeting, const QDateTime& now, const QLocale& locale);

// The first moment after `now` at which `when` reads otherwise: its text or
// its turning soon; none once the meeting has ended.
std::optional<QDateTime> nextChange(const CalendarStore::Meeting& meeting, const QDateTime& now);

// The first character upper-cased, the rest unchanged.
QString capitalized(const QString& text);

// "3:00 PM – 3:30 PM": start and end in the locale's short time, without date.
QString timeRange(const CalendarStore::Meeting& meeting, const QLocale& locale);

// The when-line's colour: amber while soon, grey otherwise.
const QColor& whenColor(bool soon);

}  // namespace MeetingText

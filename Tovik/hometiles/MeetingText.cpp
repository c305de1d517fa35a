/*
 * Turns a meeting and a moment into the words and colour that tell how near it is, and says when
 * they will next differ. The wording comes from CalendarStore and the limit for soon from
 * HomeWidgets, so `when` and `nextChange` have to keep using the same two sources.
 */
#include "MeetingText.h"

#include "Color.h"
#include "HomeWidget.h"
#include "SkeletonFormat.h"
#include "TileStyle.h"

MeetingText::When MeetingText::when(const CalendarStore::Meeting& meeting, const QDateTime& now,
                                    const QLocale& locale) {
  // Negative once the meeting has begun; the division as a double keeps the milliseconds.
  const double untilStart = static_cast<double>(now.msecsTo(meeting.start)) / 1000;
  return {capitalized(CalendarStore::relative(meeting, now, locale)), HomeWidgets::isMeetingSoon(untilStart)};
}

std::optional<QDateTime> MeetingText::nextChange(const CalendarStore::Meeting& meeting, const QDateTime& now) {
  auto next = CalendarStore::nextRelativeChange(meeting, now);
  // Soon comes a moment after ten minutes before the start.
  const QDateTime soon = meeting.start.addMSecs(-qint64(HomeWidgets::meetingSoonSeconds * 1000) + 1);
  // At 14:45, for a start at 15:00, soon is 14:50:00.001 and wins over a later change of the text
  // or none. Once it has passed, the text's changes alone count.
  if (now < soon && (!next || soon < *next)) next = soon;
  return next;
}

QString MeetingText::capitalized(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

QString MeetingText::timeRange(const CalendarStore::Meeting& meeting, const QLocale& locale) {
  const auto time = [&locale](const QDateTime& t) {
    return SkeletonFormat::format(t.toLocalTime(), QStringLiteral("jmm"), locale);
  };
  return time(meeting.start) + QStringLiteral(" – ") + time(meeting.end);
}

const QColor& MeetingText::whenColor(bool soon) {
  // Static because a reference to it is returned.
  static const QColor amber = Color::hex(u"#F7B32B");
  return soon ? amber : TileStyle::secondaryColor();
}

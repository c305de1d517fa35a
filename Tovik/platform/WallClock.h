#pragma once
// The time of day now, as pages and tiles show it.

#include <QDateTime>

// Local time held as its offset from UTC: the same date and time, but its
// arithmetic (a second later, the milliseconds between two moments) needs
// no look-up of the time zone, which costs a check of the zone's file each
// time. Read anew for each drawing, it follows a change of offset.
inline QDateTime wallClockNow() {
  const QDateTime local = QDateTime::currentDateTime();
  return local.toOffsetFromUtc(local.offsetFromUtc());
}

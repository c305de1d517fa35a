#pragma once
// A calendar day as the preferences keep it: "2026-03-07".

#include <QDate>
#include <QString>

// A date the calendar cannot split counts its parts as 0.
inline QString localDayText(const QDate& day) {
  return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

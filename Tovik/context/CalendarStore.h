#pragma once
// The user's next calendar meeting. Until the calendar link is built there is
// never a meeting; its permission is real, so the preference can switch it.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <optional>

#include "PermissionAccess.h"
#include "Published.h"

class CalendarStore {
 public:
  struct Meeting {
    QString id;     // the event's identifier, "|", its start in seconds since 1970
    QString title;  // "Event" when the event has none
    QDateTime start{};
    QDateTime end{};
    std::optional<QString> location{};
    std::optional<QUrl> joinURL{};
    QString colorHex = QStringLiteral("#8E939C");  // its calendar's colour
    bool operator==(const Meeting&) const = default;
  };

  static CalendarStore& shared();

  // How far away the meeting is, for the island's short lines: "now" while
  // it runs, "ended" after, "in 7 min", "in 1 h 05", and from three hours on
  // "at " and the start in the locale's short time.
  static QString relative(const Meeting& meeting, const QDateTime& now, const QLocale& locale = QLocale());

  PermissionAccess permission;
  Published<std::optional<Meeting>> next;
};

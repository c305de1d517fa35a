#pragma once
// The user's next calendar meeting. Until the calendar link is built there is
// never a meeting; its permission is real, so the preference can switch it.

#include <QDateTime>
#include <QString>
#include <optional>

#include "PermissionAccess.h"
#include "Published.h"

class CalendarStore {
 public:
  struct Meeting {
    QString id;
    QString title;
    QDateTime start;
    bool operator==(const Meeting&) const = default;
  };

  static CalendarStore& shared();

  PermissionAccess permission;
  Published<std::optional<Meeting>> next;
};

#pragma once
// The user's next calendar meeting: the earliest one not yet ended, from
// three hours back to twelve ahead, with its join link and a reminder five
// minutes before. Main thread only; the calendar is read asynchronously.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "CalendarSource.h"
#include "NotchBanner.h"
#include "PermissionAccess.h"
#include "Published.h"
#include "Scheduler.h"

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

  struct Services {
    CalendarSource* source = nullptr;
    Scheduler* scheduler = nullptr;
    std::function<QDateTime()> now;
    // The banner, with the surprised emote, for a few seconds.
    std::function<void(const NotchBanner&)> remind;
    std::function<void(const QString&)> play;
    std::function<void(const QUrl&)> open;
  };

  // Without services the store never reads anything (previews, tests).
  CalendarStore();
  explicit CalendarStore(Services services);
  CalendarStore(const CalendarStore&) = delete;
  CalendarStore& operator=(const CalendarStore&) = delete;

  static CalendarStore& shared();

  // How far away the meeting is, for the island's short lines: "now" while
  // it runs, "ended" after, "in 7 min", "in 1 h 05", and from three hours on
  // "at " and the start in the locale's short time.
  static QString relative(const Meeting& meeting, const QDateTime& now, const QLocale& locale = QLocale());
  // The first moment after `now` at which `relative` reads otherwise (a
  // whole minute before the start, the start, the end); none once ended.
  static std::optional<QDateTime> nextRelativeChange(const Meeting& meeting, const QDateTime& now);
  // The meeting that matters at `now` among the occurrences read, in the
  // source's order: not all-day, not ended, not declined, earliest start.
  static std::optional<Meeting> choose(const std::vector<CalendarEvent>& events, const QDateTime& now);
  static Meeting meeting(const CalendarEvent& event);
  static bool declined(const CalendarEvent& event);

  // Opens the meeting's join link, if it has one.
  void join(const Meeting& meeting) const;

  // The calendar permission; its enabled flag follows the preference.
  PermissionAccess permission;
  Published<std::optional<Meeting>> next;
  // Access granted, the feature on and updates running.
  Published<bool> authorized{false};

  static constexpr double tickInterval = 30;
  static constexpr double reminderLead = 300;
  static constexpr double windowBack = 3 * 3600;
  static constexpr double windowAhead = 12 * 3600;

 private:
  PermissionAccess::Status readStatus();
  void beginUpdates();
  void stopUpdates();
  void refresh();
  void tick();

  Services services_;
  ScheduledWork ticker_;
  std::set<QString> remindedIDs_;
  bool observing_ = false;
  bool querying_ = false;
  bool queryAgain_ = false;
  // Renewed by stopUpdates, so a query under way then publishes nothing.
  int queryGeneration_ = 0;
};

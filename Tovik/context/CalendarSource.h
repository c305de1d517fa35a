#pragma once
// Where the calendar's events come from: the desktop's calendar service in
// the app, a fake in tests. Every call answers on the main thread.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// One occurrence of an event in the window read: a repeating event gives one
// per occurrence, each with its own start.
struct CalendarEvent {
  struct Attendee {
    QString address;  // e-mail address, lower case, without "mailto:"
    bool declined = false;
  };
  QString uid;
  QString title;
  QDateTime start;
  QDateTime end;
  bool allDay = false;  // the start is a date without a time
  QString location;
  QString notes;
  QString url;  // the event's own link, as written; empty for none
  std::optional<QString> colorHex;  // its calendar's colour, "#RRGGBB"
  QString ownAddress;  // the calendar owner's address, lower case
  std::vector<Attendee> attendees;
};

class CalendarSource {
 public:
  enum class State { untried, connecting, available, unavailable };
  virtual ~CalendarSource() = default;

  virtual State state() const = 0;
  // Tries (again) to reach the service; `done` runs once when it answered or
  // gave up, the state then says which.
  virtual void connect(std::function<void()> done) = 0;
  // Reads every occurrence overlapping [from, to) in every enabled calendar;
  // `done` runs once, with what could be read.
  virtual void fetch(const QDateTime& from, const QDateTime& to,
                     std::function<void(std::vector<CalendarEvent>)> done) = 0;
  // Runs whenever a calendar or an event in one changed.
  std::function<void()> changed;
};

/*
 * Keeps `next` set to the meeting that matters now and reminds of it once. The permission object
 * drives the store through the callbacks set in the constructor: its status comes from the
 * source's state, and being allowed or unavailable starts or stops the updates. A read goes from
 * refresh() to the source's fetch(), and the answer through choose() and meeting() into `next`,
 * which tick() checks against the reminder lead. One fetch runs at a time, and its generation
 * number decides whether the answer still counts.
 */
#include "CalendarStore.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "MeetingLinks.h"

namespace {
const QString fallbackColor = QStringLiteral("#8E939C");
}

CalendarStore::CalendarStore() = default;

CalendarStore::CalendarStore(Services services) : services_(std::move(services)) {
  permission.readStatus = [this] { return readStatus(); };
  permission.request = [this](PermissionAccess::Completion done) { services_.source->connect(std::move(done)); };
  permission.onAllowed = [this] { beginUpdates(); };
  permission.onUnavailable = [this] { stopUpdates(); };
}

QString CalendarStore::relative(const Meeting& meeting, const QDateTime& now, const QLocale& locale) {
  const double seconds = static_cast<double>(now.msecsTo(meeting.start)) / 1000;
  if (seconds <= 0) return now < meeting.end ? QStringLiteral("now") : QStringLiteral("ended");
  // Rounds up: 61 seconds read "in 2 min", and the last second still reads "in 1 min".
  const auto minutes = static_cast<long long>(std::ceil(seconds / 60));
  if (minutes < 60) return QStringLiteral("in %1 min").arg(minutes);
  if (minutes < 180) return QStringLiteral("in %1 h %2").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar('0'));
  return QStringLiteral("at ") + locale.toString(meeting.start.time(), QLocale::ShortFormat);
}

std::optional<QDateTime> CalendarStore::nextRelativeChange(const Meeting& meeting, const QDateTime& now) {
  const qint64 ahead = now.msecsTo(meeting.start);
  if (ahead <= 0) return now < meeting.end ? std::optional(meeting.end) : std::nullopt;
  // "in k min" holds while the start is (k - 1, k] minutes away.
  constexpr qint64 minute = 60'000;
  // With 150 s to go, 149,999 ms hold 2 whole minutes, so the change comes 2 minutes before the
  // start, when "in 3 min" turns into "in 2 min". Taking 1 ms off matters at exact minutes: at 120
  // s the result is one minute before the start, not `now` itself.
  return meeting.start.addMSecs(-((ahead - 1) / minute) * minute);
}

bool CalendarStore::declined(const CalendarEvent& event) {
  if (event.ownAddress.isEmpty()) return false;
  for (const auto& attendee : event.attendees)
    if (attendee.address == event.ownAddress) return attendee.declined;
  return false;
}

CalendarStore::Meeting CalendarStore::meeting(const CalendarEvent& event) {
  Meeting m;
  // The start keeps the occurrences of a repeating event apart, so a reminder given for one
  // doesn't silence the next.
  m.id = event.uid + QLatin1Char('|') + QString::number(event.start.toSecsSinceEpoch()) + QStringLiteral(".0");
  m.title = event.title.isEmpty() ? QStringLiteral("Event") : event.title;
  m.start = event.start;
  m.end = event.end;
  if (!event.location.isEmpty()) m.location = event.location;
  m.joinURL = MeetingLinks::meetingLink(event);
  m.colorHex = event.colorHex.value_or(fallbackColor);
  return m;
}

std::optional<CalendarStore::Meeting> CalendarStore::choose(const std::vector<CalendarEvent>& events,
                                                             const QDateTime& now) {
  std::vector<const CalendarEvent*> kept;
  for (const auto& event : events)
    if (!event.allDay && event.end > now && !declined(event)) kept.push_back(&event);
  if (kept.empty()) return std::nullopt;
  const auto first = std::min_element(kept.begin(), kept.end(),
                                      [](const auto* a, const auto* b) { return a->start < b->start; });
  return meeting(**first);
}

void CalendarStore::join(const Meeting& meeting) const {
  if (meeting.joinURL && services_.open) services_.open(*meeting.joinURL);
}

PermissionAccess::Status CalendarStore::readStatus() {
  if (services_.source->state() == CalendarSource::State::untried) {
    // The first read starts reaching the service; a later answer re-reads,
    // one given at once is simply read below.
    auto reading = std::make_shared<bool>(true);
    // The flag is shared because the callback may run after this call has returned; it keeps a
    // source that answers at once from calling permission.refresh() in the middle of this read.
    services_.source->connect([this, reading] {
      if (!*reading) permission.refresh();
    });
    *reading = false;
  }
  switch (services_.source->state()) {
    case CalendarSource::State::available: return PermissionAccess::Status::allowed;
    case CalendarSource::State::unavailable: return PermissionAccess::Status::denied;
    case CalendarSource::State::untried:
    case CalendarSource::State::connecting: return PermissionAccess::Status::notRequested;
  }
  return PermissionAccess::Status::denied;
}

void CalendarStore::beginUpdates() {
  if (!permission.enabled) return;
  authorized.set(true);
  refresh();
  if (ticker_.isPending()) return;
  if (!observing_) {
    observing_ = true;
    services_.source->changed = [this] { permission.refresh(); };
  }
  ticker_ = services_.scheduler->every(tickInterval, [this] { tick(); });
}

// querying_ stays set until a running fetch answers. If updates restart before that, refresh()
// only asks for a repeat, the old answer is dropped by its generation, and the repeat fetches
// under the new one.
void CalendarStore::stopUpdates() {
  ticker_.cancel();
  ++queryGeneration_;
  authorized.set(false);
  next.set(std::nullopt);
}

void CalendarStore::refresh() {
  if (!authorized() || !permission.enabled || services_.source->state() != CalendarSource::State::available) {
    next.set(std::nullopt);
    return;
  }
  if (querying_) {
    queryAgain_ = true;  // the running one may miss the change
    return;
  }
  querying_ = true;
  queryAgain_ = false;
  const QDateTime now = services_.now();
  const int generation = queryGeneration_;
  services_.source->fetch(now.addSecs(-static_cast<qint64>(windowBack)), now.addSecs(static_cast<qint64>(windowAhead)),
                          [this, now, generation](std::vector<CalendarEvent> events) {
                            // Cleared before the repeat below, or refresh() would take this
                            // finished fetch for a running one and never read again.
                            querying_ = false;
                            if (generation == queryGeneration_) next.set(choose(events, now));
                            if (queryAgain_) refresh();
                          });
}

void CalendarStore::tick() {
  permission.refresh();
  const auto& meeting = next();
  if (!meeting) return;
  const double seconds = static_cast<double>(services_.now().msecsTo(meeting->start)) / 1000;
  if (seconds <= 0 || seconds > reminderLead || remindedIDs_.count(meeting->id)) return;
  remindedIDs_.insert(meeting->id);
  // 280 s give 5 minutes; 20 s would round to 0, so 1 is the least shown.
  const auto minutes = std::max(1LL, std::llround(seconds / 60));
  const QString text = QString::number(minutes) + QStringLiteral("m \u00B7 ") + meeting->title;
  if (services_.remind) services_.remind(NotchBanner{QUuid::createUuid(), QStringLiteral("calendar"), text, meeting->colorHex});
  if (services_.play) services_.play(QStringLiteral("new-question"));
}

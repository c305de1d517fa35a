/*
 * Fills the function table through which Avahi waits on descriptors and deadlines. Each watch or
 * timeout is a heap struct that Avahi holds by pointer; it refers to Qt objects whose signals call
 * the stored callback. The free functions cut those signals before deleting the struct, because
 * the lambdas hold a bare pointer to it.
 */
#include "AvahiQtPoll.h"

#include <avahi-common/timeval.h>

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

struct AvahiWatch {
  int fd;
  AvahiWatchEvent events;
  AvahiWatchCallback callback;
  void* userdata;
  QSocketNotifier* read;
  QSocketNotifier* write;
};

struct AvahiTimeout {
  AvahiTimeoutCallback callback;
  void* userdata;
  QTimer* timer;
};

namespace TovikPairing {

namespace {

void applyEvents(AvahiWatch* w, AvahiWatchEvent events) {
  w->events = events;
  w->read->setEnabled((events & AVAHI_WATCH_IN) != 0);
  w->write->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata) {
  auto* w = new AvahiWatch{fd, events, callback, userdata, new QSocketNotifier(fd, QSocketNotifier::Read),
                           new QSocketNotifier(fd, QSocketNotifier::Write)};
  // The callback may free the watch; nothing touches it afterwards.
  QObject::connect(w->read, &QSocketNotifier::activated, w->read, [w] { w->callback(w, w->fd, AVAHI_WATCH_IN, w->userdata); });
  QObject::connect(w->write, &QSocketNotifier::activated, w->write,
                   [w] { w->callback(w, w->fd, AVAHI_WATCH_OUT, w->userdata); });
  // A new QSocketNotifier starts enabled, so without this the write side would fire for a writable
  // descriptor even when only input was asked for.
  applyEvents(w, events);
  return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent events) { applyEvents(w, events); }

AvahiWatchEvent watchGetEvents(AvahiWatch* w) { return w->events; }

void watchFree(AvahiWatch* w) {
  for (QSocketNotifier* n : {w->read, w->write}) {
    n->setEnabled(false);
    QObject::disconnect(n, nullptr, nullptr, nullptr);
    n->deleteLater();
  }
  delete w;
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
  // Null means no deadline: the timer stays allocated but idle until a later update gives it a
  // time.
  if (!tv) {
    t->timer->stop();
    return;
  }
  // avahi_age is negative for a moment still ahead.
  const AvahiUsec ahead = -avahi_age(tv);
  // Rounded up so the timer does not fire early: 1500 us ahead gives 2 ms. A time already past
  // gives 0, which fires from the event loop, and the one-day cap keeps the value within an int.
  t->timer->start(static_cast<int>(std::clamp<AvahiUsec>((ahead + 999) / 1000, 0, 24 * 3600 * 1000)));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
  auto* t = new AvahiTimeout{callback, userdata, new QTimer};
  t->timer->setSingleShot(true);
  t->timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] { t->callback(t, t->userdata); });
  timeoutUpdate(t, tv);
  return t;
}

void timeoutFree(AvahiTimeout* t) {
  t->timer->stop();
  QObject::disconnect(t->timer, nullptr, nullptr, nullptr);
  t->timer->deleteLater();
  delete t;
}

}  // namespace

AvahiQtPoll::AvahiQtPoll()
    : poll_{this, watchNew, watchUpdate, watchGetEvents, watchFree, timeoutNew, timeoutUpdate, timeoutFree} {}

}  // namespace TovikPairing

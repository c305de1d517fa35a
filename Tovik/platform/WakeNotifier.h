#pragma once
// Posts PlatformNotification::willSleep and didWake on a notification centre
// when the computer goes to sleep and wakes, as logind announces it on the
// system bus (PrepareForSleep with true, then false). Without a system bus
// or logind it posts nothing.

#include <QObject>

class NotificationCenter;

class WakeNotifier : public QObject {
  Q_OBJECT
 public:
  explicit WakeNotifier(NotificationCenter& center, QObject* parent = nullptr);

  // Makes sure one notifier feeds `center` for the life of the process.
  static void installOn(NotificationCenter& center);

 private slots:
  void prepareForSleep(bool starting);

 private:
  NotificationCenter& center_;
};

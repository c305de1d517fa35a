#pragma once
// Posts PlatformNotification::didWake on a notification centre when the
// computer wakes from sleep, as logind announces it on the system bus
// (PrepareForSleep with false). Without a system bus or logind it posts
// nothing.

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

#pragma once
// Posts PlatformNotification::screenParametersChanged on a notification centre
// whenever the desktop's screens change: one added or removed, a geometry or
// the primary screen changed.

#include <QObject>

class NotificationCenter;
class QScreen;

class ScreenChangeNotifier : public QObject {
  Q_OBJECT
 public:
  explicit ScreenChangeNotifier(NotificationCenter& center, QObject* parent = nullptr);

  // Makes sure one notifier feeds `center` for the life of the process.
  static void installOn(NotificationCenter& center);

 private:
  void watch(QScreen* screen);
  void post();

  NotificationCenter& center_;
};

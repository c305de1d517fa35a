#pragma once
// The launch greeting shown in the open island. For now a short still
// greeting that reports itself finished after a fixed time, so that the
// island can end the greeting state.

#include <QStaticText>
#include <functional>

#include "Scheduler.h"

class QPainter;
class QRectF;

class GreetingCanvasView {
 public:
  static constexpr double duration = 2.8;  // seconds

  // `onComplete` runs once the greeting has played, `duration` after `start`.
  GreetingCanvasView(Scheduler& scheduler, std::function<void()> onComplete);
  ~GreetingCanvasView();

  // Shown in the island: starts the greeting; hidden: stops it.
  void start();
  void stop();
  bool isRunning() const { return pending_.isPending(); }

  void paint(QPainter& painter, const QRectF& frame, double opacity) const;

 private:
  Scheduler& scheduler_;
  std::function<void()> onComplete_;
  ScheduledWork pending_;
  QStaticText text_;
};

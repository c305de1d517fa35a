#pragma once
// One worker drawn as a small copy of the mascot in its own colour, posed by
// its phase. Each character owns its engine, so workers blink and move
// independently. Main thread only.

#include <QImage>
#include <QRectF>
#include <memory>

#include "BotEngine.h"
#include "CodexWorker.h"

class CodexWorkerCharacter {
 public:
  explicit CodexWorkerCharacter(BotEngine::Services services = BotEngine::Services::standard());

  // Working, thinking, searching and approval animate, only while the
  // embedding view allows it and the user has not asked for less motion.
  static bool animating(const CodexWorker& worker, bool active, bool reduceMotion);

  // One frame: the worker's pose, looking straight ahead, advanced by the
  // time since the last frame while animating, else evaluated in place.
  void frame(const CodexWorker& worker, bool animating);
  // The three drawing passes into `frame`, as one layer on the fill thread.
  void paint(QPainter& painter, const QRectF& frame) const;
  // The same straight onto `painter`: for a caller that draws several
  // characters in one layer of its own. Touches no widget.
  void draw(QPainter& painter, const QRectF& frame) const;

  BotEngine& engine() { return *engine_; }

 private:
  std::unique_ptr<BotEngine> engine_;
  mutable QImage layer_;  // what `paint` draws into, kept between frames
};

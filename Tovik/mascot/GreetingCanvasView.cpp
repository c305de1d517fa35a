#include "GreetingCanvasView.h"

#include <QPainter>
#include <QRectF>
#include <algorithm>

#include "GreetingDrawing.h"
#include "PaintCache.h"

using namespace Greeting;

GreetingCanvasView::GreetingCanvasView(Services services) : services_(std::move(services)) {}

GreetingCanvasView::~GreetingCanvasView() { cancelWorks(); }

void GreetingCanvasView::appear() {
  if (shown_) return;
  shown_ = true;
  startTime_ = services_.scheduler->now();
  tc_ = never;
  greetFired_ = false;
  scheduleWorks();
}

void GreetingCanvasView::disappear() {
  shown_ = false;
  cancelWorks();
}

void GreetingCanvasView::scheduleWorks() {
  cancelWorks();
  Scheduler& s = *services_.scheduler;
  auto play = [this](const char* name) {
    return [this, name] {
      if (services_.playSound) services_.playSound(QString::fromLatin1(name));
    };
  };
  soundWork1_ = s.after(greetSoundAt, play(greetSound));
  soundWork2_ = s.after(blipSoundAt, play(blipSound));
  doneWork_ = s.after(completeAt, [this] { fireGreetComplete(); });
}

void GreetingCanvasView::cancelWorks() {
  for (ScheduledWork* work : {&soundWork1_, &soundWork2_, &doneWork_}) {
    work->cancel();
    *work = {};
  }
}

void GreetingCanvasView::fireGreetComplete() {
  if (greetFired_) return;
  greetFired_ = true;
  cancelWorks();
  if (services_.onComplete) services_.onComplete();
}

void GreetingCanvasView::interrupt() {
  const double e = elapsed(services_.scheduler->now());
  if (!(isCut() && tc_ <= e)) tc_ = e;
  cancelWorks();
}

void GreetingCanvasView::hover() {
  if (tc_ >= lateCut) tc_ = never;
}

bool GreetingCanvasView::isShrinking(double now) const {
  return isCut() && elapsed(now) >= tc_ && elapsed(now) - tc_ < cutDuration;
}

bool GreetingCanvasView::isAnimating(double now) const {
  if (isShrinking(now)) return true;
  // The last blink ends at 3.92 s; frames go on until the greeting is done.
  return shown_ && !isCut() && !greetFired_ && elapsed(now) < completeAt;
}

void GreetingCanvasView::paint(QPainter& painter, const QRectF& frame, double now, double nw, double nh) {
  const double t = elapsed(now);
  if (shown_ && !greetFired_ && t >= backstopFrom && tc_ >= lateCut) fireGreetComplete();
  painter.save();
  painter.translate(frame.topLeft());
  paintScene(painter, t, pose(t, tc_, nw, nh));
  painter.restore();
}

// One function per layer: card with its particles, or the particles alone
// once cut, then the robot.
void GreetingCanvasView::paintScene(QPainter& p, double t, const Pose& pose) const {
  if (pose.cardAlpha > 0) {
    // Kept as pixels and copied at the card's opacity: filling its outline
    // anew costs several times as much, and the card stays for seconds.
    static PaintCache cards(2);
    p.save();
    p.setOpacity(p.opacity() * std::min(pose.cardAlpha, 1.0));
    cards.paint(p, cardRect(), QString(), [](QPainter& card) { card.fillPath(cardPath(), gHex(cardColor, 1)); });
    p.restore();
    drawParticlesOnCard(p, t, pose);
  } else if (isCut() && tc_ <= t) {
    drawParticles(p, t, pose);
  }
  drawTovik(p, pose);
}

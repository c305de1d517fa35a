/*
 * Shows one worker's character and keeps it moving only while needed. A new worker or a changed
 * motion setting leads to refresh(), which starts or cancels the clock request; each tick merely
 * schedules a repaint, and paintEvent() advances the pose.
 */
#include "CodexWorkerCharacterView.h"

#include <QPainter>

#include "ReduceMotion.h"

CodexWorkerCharacterView::Services CodexWorkerCharacterView::Services::standard() {
  return {&CodexFrameClock::shared(), &ReduceMotion::shared().enabled(), BotEngine::Services::standard()};
}

// The engine services are read from services_, not the moved-from parameter; this relies on
// services_ being declared before character_.
CodexWorkerCharacterView::CodexWorkerCharacterView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), character_(services_.engine) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(28, 24);
  if (services_.reduceMotion)
    reduceMotion_ = services_.reduceMotion->subscribeToChanges([this](const bool&) { refresh(); });
}

void CodexWorkerCharacterView::setWorker(const CodexWorker& worker, bool active) {
  worker_ = worker;
  active_ = active;
  refresh();
}

void CodexWorkerCharacterView::refresh() {
  const bool reduce = services_.reduceMotion && (*services_.reduceMotion)();
  animating_ = CodexWorkerCharacter::animating(worker_, active_, reduce);
  // A running request is kept, so repeated setWorker() calls don't add further ones.
  if (!animating_) frames_.cancel();
  else if (!frames_.isActive() && services_.clock)
    frames_ = services_.clock->request([this] { update(); });
  // Needed when not animating as well: no tick will come to draw the new still pose.
  update();
}

void CodexWorkerCharacterView::paintEvent(QPaintEvent*) {
  character_.frame(worker_, animating_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  character_.paint(painter, QRectF(rect()));
}

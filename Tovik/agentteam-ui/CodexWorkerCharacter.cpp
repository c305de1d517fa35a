#include "CodexWorkerCharacter.h"

#include <QPainter>

#include "BotHostRules.h"
#include "CodexPresentation.h"

CodexWorkerCharacter::CodexWorkerCharacter(BotEngine::Services services)
    : engine_(std::make_unique<BotEngine>(std::move(services))) {}

bool CodexWorkerCharacter::animating(const CodexWorker& worker, bool active, bool reduceMotion) {
  switch (worker.phase) {
    case CodexWorkerPhase::working:
    case CodexWorkerPhase::thinking:
    case CodexWorkerPhase::searching:
    case CodexWorkerPhase::approval: return active && !reduceMotion;
    default: return false;
  }
}

void CodexWorkerCharacter::frame(const CodexWorker& worker, bool animating) {
  BotEngine& e = *engine_;
  CodexPresentation::configure(e, worker, animating);
  e.lookX = 0;
  e.lookY = 0;
  e.update(animating ? BotHostRules::frameStep(e.now(), e.lastTime) : 0);
  e.tint = 0;
}

void CodexWorkerCharacter::paint(QPainter& painter, const QRectF& frame) const {
  if (frame.isEmpty()) return;
  painter.save();
  painter.translate(frame.topLeft());
  engine_->drawHandsBehind(painter, frame.size());
  engine_->draw(painter, frame.size());
  engine_->drawHandsAndExtras(painter, frame.size());
  painter.restore();
}

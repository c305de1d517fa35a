/*
 * Poses one mascot engine from a worker's state and paints it. A caller runs frame() first, which
 * sets and advances the pose, then paint() or draw(), which leave that step to it.
 */
#include "CodexWorkerCharacter.h"

#include <QPainter>

#include "BotHostRules.h"
#include "CodexPresentation.h"
#include "RasterFills.h"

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
  // Set after configure(), so whatever gaze the pose brought, the drawing starts from a straight
  // look.
  e.lookX = 0;
  e.lookY = 0;
  // A step of 0 evaluates the pose without moving time on, which keeps a still worker still
  // however often it is repainted.
  e.update(animating ? BotHostRules::frameStep(e.now(), e.lastTime) : 0);
  e.tint = 0;
}

// Many small fills: one layer on the raster thread, as the mascot's.
void CodexWorkerCharacter::paint(QPainter& painter, const QRectF& frame) const {
  RasterFills::paintAsLayer(painter, frame, 1, layer_, [&](QPainter& p) { draw(p, frame); });
}

void CodexWorkerCharacter::draw(QPainter& painter, const QRectF& frame) const {
  painter.save();
  // The engine is given only a size, so the origin is moved to the frame's corner.
  painter.translate(frame.topLeft());
  engine_->drawAllPasses(painter, frame.size());
  painter.restore();
}

/*
 * Drives one BotEngine from two sides and paints it. Notifications act on the engine as they
 * arrive, while frame() compares the host's inputs with those of the last frame, writes them into
 * the engine and advances it by one step. Both raise `look_`, the count that goes with the kept
 * layer into each paint job. Painting itself changes nothing in the engine's inputs, so frame()
 * has to run before a paint that should show new ones.
 */
#include "BotCanvasView.h"

#include <QPainter>
#include <cmath>

#include "BotEmote.h"
#include "NotificationName.h"
#include "RasterFills.h"

namespace {

// The notification's number, when it carries a finite one: a NaN would
// poison the pose for good.
std::optional<double> numberOf(const QVariant& object) {
  switch (object.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: {
      const double value = object.toDouble();
      if (std::isfinite(value)) return value;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Only a QVariant without a value counts; one that holds an empty string is valid and so not
// empty.
bool isEmpty(const QVariant& object) { return !object.isValid(); }

constexpr double emoteDuration = 1.8;  // seconds

}  // namespace

BotCanvasView::BotCanvasView(double particleOverhang, BotEngine::Services engine, NotificationCenter& notifications)
    : particleOverhang_(particleOverhang),
      engine_(std::make_unique<BotEngine>(std::move(engine))),
      notifications_(notifications) {
  engine_->particleOverhang = particleOverhang;
  // Comes after the engine is made, since the handlers keep a reference to it. The engine lives on
  // the heap and that reference stays good as long as the view does.
  observe(notifications);
}

// The observers hold `this` and the engine, so they must be gone before the members are destroyed;
// a later post would otherwise call into a dead view.
BotCanvasView::~BotCanvasView() {
  for (NotificationCenter::Token token : tokens_) notifications_.removeObserver(token);
}

void BotCanvasView::observe(NotificationCenter& center) {
  auto on = [&](const QString& name, std::function<void(const QVariant&)> handler) {
    // The stored callback copies `handler`, as the local one ends with this call. The count rises
    // even when the handler then refuses the payload.
    tokens_.push_back(center.addObserver(name, [this, handler](const Notification& n) {
      ++look_;
      handler(n.object);
    }));
  };
  BotEngine& e = *engine_;
  on(NotificationName::triggerEmote, [&e](const QVariant& o) {
    // An exact type match is needed: value<BotEmote>() on an unrelated type would yield a default
    // emote instead of failing.
    if (o.metaType() == QMetaType::fromType<BotEmote>())
      e.triggerEmote(o.value<BotEmote>(), emoteDuration);
  });
  on(NotificationName::triggerSlap, [&e](const QVariant& o) {
    if (isEmpty(o)) e.slap();
  });
  on(NotificationName::botBlink, [&e](const QVariant& o) {
    if (isEmpty(o)) e.blink();
  });
  on(NotificationName::botSetTgEs, [&e](const QVariant& o) {
    if (auto v = numberOf(o)) e.tgEs = *v;
  });
  on(NotificationName::botGulp, [&e](const QVariant& o) {
    if (isEmpty(o)) e.gulp();
  });
  on(NotificationName::botMorphTo, [this](const QVariant& o) {
    if (auto v = numberOf(o)) morphTo(*v);
  });
  on(NotificationName::botGreet, [&e](const QVariant& o) {
    if (isEmpty(o)) e.greet();
  });
}

void BotCanvasView::morphTo(double target) {
  engine_->animate(QStringLiteral("morph"), {{target, BotHostRules::morphDuration(target), BotEase::inOutCubic}});
}

// Sets the first state with `true`, where later changes in followChanges() pass `false`. The host
// may call it ahead of the first frame; if it has not, followChanges() does.
void BotCanvasView::appear(const BotHostInputs& in) {
  ++look_;
  shownState_ = BotHostRules::displayedState(in);
  engine_->setState(*shownState_, true);
}

void BotCanvasView::frame(const BotHostInputs& in) {
  BotEngine& e = *engine_;
  // A repeated call with equal inputs at the same clock reading does nothing, so `look_` stays as
  // it is. The exact comparison of times works because both come from the engine's clock.
  if (shownState_ && last_ && *last_ == in && lastFrameAt_ == e.now()) return;
  ++look_;
  lastFrameAt_ = e.now();
  // Changes are found against `last_`, so that is replaced only at the end. The inputs are written
  // before update() so that this step already uses them.
  followChanges(in);
  const double dt = BotHostRules::frameStep(e.now(), e.lastTime);
  writeInputs(in);
  e.update(dt);
  if (in.codexState) e.tint = 0;  // the lead state shows without a state tint
  last_ = in;
}

// The change handlers: the displayed state, the page and the mode.
void BotCanvasView::followChanges(const BotHostInputs& in) {
  BotEngine& e = *engine_;
  const BotState displayed = BotHostRules::displayedState(in);
  if (!shownState_) appear(in);
  else if (displayed != *shownState_) {
    shownState_ = displayed;
    e.setState(displayed, false);
  }
  // Page and mode changes need an earlier frame to compare with; the first frame has none.
  if (!last_) return;
  // Changing to another page eases an open morph back to 0, except when the new page is the
  // uploading one. A morph of 0.01 or less is left alone.
  if (in.page != last_->page && !in.uploadingPage && e.morph > 0.01)
    e.animate(QStringLiteral("morph"), {{0, 550, BotEase::inOutCubic}});
  // Collapsing does not ease: the tween, even one just started by a page change above, and the
  // lock are dropped, and the morph is 0 at once.
  if (in.expanded != last_->expanded && !in.expanded) {
    e.tweens.erase(QStringLiteral("morph"));
    e.locks.erase(QStringLiteral("morph"));
    e.morph = 0;
  }
}

void BotCanvasView::writeInputs(const BotHostInputs& in) {
  BotEngine& e = *engine_;
  e.lookX = in.lookX;
  e.lookY = in.lookY;
  e.particleOverhang = particleOverhang_;
  // The slot follows a dragged file only above a morph of 0.3. At 0.2 the target is 0 but the
  // current height is kept; at 0.04 height and velocity are cleared as well.
  if (e.morph > 0.3) {
    e.slotHTarget = in.fileDragOver ? 0.2 : 0;
  } else {
    e.slotHTarget = 0;
    if (e.morph < 0.05) e.slotH = e.slotHVel = 0;
  }
  e.bodyColor = BotHostRules::bodyColor(in);
  // Has to precede moodEye, which takes the result. It reads the morph after followChanges() may
  // have zeroed it.
  e.vibing = BotHostRules::vibing(in, e.morph);
  e.bpm = BotHostRules::bpm(in);
  e.stressed = in.stressed || in.worried;
  e.moodEye = BotHostRules::moodEye(in, e.vibing);
  e.outfit = in.outfit;
  e.wantsSleepMask = BotHostRules::wantsSleepMask(in);
  e.wantsUmbrella = BotHostRules::wantsUmbrella(in);
  e.updateHint = BotHostRules::updateHint(in);
}

// The mascot is many small fills: it is drawn as one layer on the raster
// thread (see RasterFills) and faded as a whole.
void BotCanvasView::paint(QPainter& p, const QRectF& frame, double opacity) const {
  paint(p, frame, frame, opacity);
}

void BotCanvasView::paint(QPainter& p, const QRectF& drawnFrame, const QRectF& frame, double opacity) const {
  startPaint(p, drawnFrame, frame, opacity)->finish(p);
}

// The job gets a bare pointer to the engine, not a copy, so the view must outlive it. The caller
// ends the job with finish(), as paint() does straight away.
std::unique_ptr<RasterFills::LayerJob> BotCanvasView::startPaint(QPainter& p, const QRectF& drawnFrame,
                                                                 const QRectF& frame, double opacity,
                                                                 SmoothScale::Filter filter) const {
  return std::make_unique<RasterFills::LayerJob>(
      p, drawnFrame, frame, opacity, layer_, look_,
      [engine = engine_.get(), drawnFrame](QPainter& layer) {
        // The engine draws from its own origin at the size of `drawnFrame`, so the layer is first
        // moved to that frame's corner.
        layer.translate(drawnFrame.topLeft());
        engine->drawAllPasses(layer, drawnFrame.size());
      },
      filter);
}

// The island's drawing: its body, the kept content layer and the part of it
// that changed, the greeting, the mascot, the countdown and the resting wing.

#include "IslandContainer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "AppState.h"
#include "DevicePixels.h"
#include "IslandMascotInputs.h"
#include "RasterFills.h"
#include "SmoothScale.h"

void IslandContainer::paint(QPainter& p, double now) {
  sync(now);
  p.save();
  const QRectF frame = drawnFrame(now);
  p.translate(frame.left(), 0);
  // The mascot, the costliest drawing, is painted on the fill thread while
  // this one draws what lies beneath it.
  MascotPaint mascot = startMascot(p, now);
  paintBody(p, now);
  paintContent(p, now);
  paintGreeting(p, now);
  finishMascot(p, mascot);
  paintCountdown(p, now);
  paintCompactStrip(p, now);
  p.restore();
}

bool IslandContainer::layerWanted(double now) const {
  // Pages show also while they fade out under the greeting or the upload.
  const bool pagesShown =
      content_ == Content::page || (previousContent_ == Content::page && !contentFade_.isSettled(now));
  return geo_.mode == IslandMode::expanded && pagesShown && content_view_.layerWanted(now, nextFrameBy(now));
}

// A millisecond later than the display rate's interval: timers and sums of
// frame intervals land a little off.
double IslandContainer::nextFrameBy(double now) const { return now + 1.0 / frameRate(now) + 0.001; }

void IslandContainer::prepareLayer(double devicePixelRatio, double now) {
  if (!layerWanted(now)) return;
  // What the page draws anew is out of date in the content's layer too; what
  // it draws ahead of its moment, only once that moment comes.
  invalidateContent(content_view_.dueRedrawArea(now));
  content_view_.prepareLayer(devicePixelRatio, now, nextFrameBy(now));
}

void IslandContainer::paintBody(QPainter& p, double now) {
  body_.paint(p, drawnShape(now), geo_.mode == IslandMode::expanded);
}

void IslandContainer::paintContent(QPainter& p, double now) {
  const double shown = std::clamp(contentShown_.value(now), 0.0, 1.0);
  if (shown <= 0.001 || content_ == Content::none) return;
  const double w = width_.value(now);
  const double h = height_.value(now);
  const double cw = contentW_.value(now);
  p.save();
  // The island's rectangle, not its outline: a clip to the outline costs
  // more than everything else, and the content keeps clear of the rounded
  // corners once the body has grown around it.
  p.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
  // Centred in the island's width, at the top; fading in.
  p.translate((w - cw) / 2, 0);
  p.setOpacity(p.opacity() * shown);
  const double fade = std::clamp(contentFade_.value(now), 0.0, 1.0);
  const bool still = fade >= 1 && content_ != Content::greeting && content_ != Content::upload && contentW_.isSettled(now) &&
                     contentH_.isSettled(now) && !content_view_.isAnimating(now);
  if (still) {
    paintContentLayer(p, now);
  } else {
    // What the layer holds is out of date once anything moves.
    invalidateContent();
    if (fade < 1 && previousContent_ != Content::none && previousContent_ != content_) {
      p.save();
      p.setOpacity(p.opacity() * (1 - fade));
      paintContentKind(p, previousContent_, now);
      p.restore();
    }
    p.setOpacity(p.opacity() * fade);
    paintContentKind(p, content_, now);
  }
  p.restore();
}

// Content that stands still is drawn once into an image and blitted, also
// at any opacity, while the island springs open or closed around it; after
// that only the part of it that changed is drawn again.
void IslandContainer::paintContentLayer(QPainter& p, double now) {
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QRectF whole(0, 0, contentW_.value(now), contentH_.value(now));
  const QSize pixels = (whole.size() * dpr).toSize();
  if (contentLayer_.size() != pixels || contentLayer_.devicePixelRatio() != dpr || contentLayerKind_ != content_)
    invalidateContent();
  if (content_ == Content::page) {
    content_view_.buildPages(now);
    invalidateContent(content_view_.dueRedrawArea(now));
  }
  if (const QRectF stale = contentStale_ & whole; !stale.isEmpty()) {
    if (contentLayer_.size() != pixels) contentLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    contentLayer_.setDevicePixelRatio(dpr);
    QPainter layer(&contentLayer_);
    clearForRedraw(layer, stale);
    layer.setRenderHint(QPainter::Antialiasing);
    paintContentKind(layer, content_, now);
    contentLayerKind_ = content_;
  }
  contentStale_ = {};
  p.drawImage(QPointF(0, 0), contentLayer_);
}

void IslandContainer::paintContentKind(QPainter& p, Content kind, double now) {
  const QRectF frame(QPointF(0, 0), QSizeF(contentW_.value(now), contentH_.value(now)));
  switch (kind) {
    case Content::none: break;
    case Content::greeting: break;  // its own layer
    case Content::upload:
      upload_.paint(p, frame, uploadInputs());
      content_view_.paintHeader(p, now);
      break;
    case Content::page: content_view_.paint(p, now); break;
  }
}

// Inside the open island while shown; over the island, unclipped, while the
// robot shrinks into the resting island after a cut.
void IslandContainer::paintGreeting(QPainter& p, double now) {
  const bool shown = greetingActive();
  if (!shown && !greeting_.isShrinking(now)) return;
  const double w = width_.value(now);
  p.save();
  if (shown) {
    p.setClipRect(QRectF(0, 0, w, height_.value(now)), Qt::IntersectClip);
    p.setOpacity(p.opacity() * std::clamp(contentShown_.value(now), 0.0, 1.0) *
                 std::clamp(contentFade_.value(now), 0.0, 1.0));
  }
  QRectF canvas((w - Greeting::canvasWidth) / 2, 0, Greeting::canvasWidth, Greeting::canvasHeight);
  // On whole device pixels, also while the island springs around it: its
  // card is kept as pixels for one place on them.
  const QPointF corner = p.deviceTransform().map(canvas.topLeft());
  canvas.moveTopLeft(p.deviceTransform().inverted().map(QPointF(std::round(corner.x()), std::round(corner.y()))));
  greeting_.paint(p, canvas, now, state_.notchWidth(), state_.notchHeight());
  p.restore();
}

IslandContainer::MascotPaint IslandContainer::startMascot(QPainter& p, double now) {
  if (!BotPlacement::isDrawn(geo_.mode, geo_.view)) return {};
  const BotPlacement::Placement m = drawnMascot(now);
  if (m.opacity <= 0.001 || m.diameter <= 0) return {};
  const QRectF frame = BotPlacement::canvasFrame(geo_.view, m.x, m.y, m.diameter);
  // A repaint of another part (the wing's equaliser) leaves the mascot as
  // it is; it moves on at its own next frame.
  if (p.hasClipping() && !p.clipBoundingRect().intersects(frame)) return {};
  BotCanvasView& bot = mascot();
  if (state_.mode() != IslandMode::hidden) bot.frame(IslandMascotInputs::gather(state_, IslandMascotSources::shared()));
  // Growing or shrinking, it is drawn as it stands at one end of the change,
  // size and place (what it keeps between frames is kept per size and
  // sub-pixel place), then scaled and moved into its place of the moment: at
  // the smaller end, the cheaper to draw, unless that would blow it up more
  // than half again (into the upload track, or out of nothing). A change of
  // a few per cent is drawn at the size it settles at: what its drawing
  // keeps per size and scale is the settled mascot's.
  const double larger = std::max(botD_.origin(), botD_.target());
  const double smaller = std::min(botD_.origin(), botD_.target());
  const double drawnDiameter = smaller * RasterFills::slightStretch >= larger ? botD_.target()
                               : smaller >= 0.65 * larger                     ? smaller
                                                                              : larger;
  if (botD_.isSettled(now) || drawnDiameter <= 0) return {bot.startPaint(p, frame, frame, m.opacity), std::nullopt};
  // Within a device pixel of the size it settles at, it is drawn at that
  // size: no scaling, and the same size from frame to frame.
  const double devicePerPoint = p.deviceTransform().m11();
  if (std::abs(BotPlacement::canvasSide(m.diameter) - BotPlacement::canvasSide(botD_.target())) * devicePerPoint < 1) {
    const QRectF settled = BotPlacement::canvasFrame(geo_.view, m.x, m.y, botD_.target());
    return {bot.startPaint(p, settled, settled, m.opacity), std::nullopt};
  }
  const bool atOrigin = botD_.origin() != botD_.target() && drawnDiameter == botD_.origin();
  const double k = m.diameter / drawnDiameter;
  auto end = [&](const AnimatedValue& v) { return atOrigin && !v.isSettled(now) ? v.origin() : v.target(); };
  const QPointF middle(end(botX_), end(botY_));
  const QRectF drawn = BotPlacement::canvasFrame(geo_.view, middle.x(), middle.y(), drawnDiameter);
  const QRectF stretched(QPointF(m.x, m.y) + (drawn.topLeft() - middle) * k, drawn.size() * k);
  // Sampled as a scaling page is, by how fast the edges of its drawing
  // move on the device as it grows or shrinks.
  const SmoothScale::Filter filter = SmoothScale::cheapestUnseen(
      botD_.velocity(now) / drawnDiameter, std::max(drawn.width(), drawn.height()) * devicePerPoint, m.opacity);
  // Its particles' room above it does not scale: kept within its canvas.
  p.save();
  p.setClipRect(frame, Qt::IntersectClip);
  MascotPaint paint{bot.startPaint(p, drawn, stretched, m.opacity, filter), frame};
  p.restore();
  return paint;
}

void IslandContainer::finishMascot(QPainter& p, MascotPaint& mascot) {
  if (!mascot.job) return;
  p.save();
  if (mascot.clip) p.setClipRect(*mascot.clip, Qt::IntersectClip);
  mascot.job->finish(p);
  p.restore();
}

void IslandContainer::paintCountdown(QPainter& p, double now) {
  countdown_.paint(p, width_.value(now), height_.value(now));
}

// The right wing at rest: the team strip or the live activity.
void IslandContainer::paintCompactStrip(QPainter& p, double now) {
  const double shown = std::clamp(stripShown_.value(now), 0.0, 1.0);
  if (shown <= 0.001) return;
  const QRectF frame = wingInIsland(now);
  // A repaint of another part (the mascot's frame) leaves the wing alone.
  if (p.hasClipping() && !p.clipBoundingRect().intersects(frame.adjusted(-1, -1, 1, 1))) return;
  const QPointF centre = frame.center();
  p.save();
  p.translate(centre);
  const double scale = 0.5 + 0.5 * shown;
  p.scale(scale, scale);
  p.translate(-centre);
  strip_.paint(p, frame, shown, [this, now](QPainter& painter, const QRectF& wing) {
    live_.paint(painter, wing, LiveActivityView::current(state_), now, QDateTime::currentDateTimeUtc());
  });
  p.restore();
}

// Centred in the wing beside the notch, 6 points in from either side.
QRectF IslandContainer::wingInIsland(double now) const {
  const double w = width_.value(now);
  const double h = height_.value(now);
  const double wing = std::max((w - state_.notchWidth()) / 2, 46.0);
  const double centre = w - wing / 2;
  return {centre - (wing - 12) / 2, 0, wing - 12, h};
}

QRectF IslandContainer::wingFrame(double now) const { return wingInIsland(now).translated(drawnFrame(now).left(), 0); }

std::optional<QRectF> IslandContainer::badgeFrame(double now) const {
  if (geo_.mode != IslandMode::compact || !stripShown_.isSettled(now) || !strip_.badge()) return std::nullopt;
  return strip_.badgeFrame(wingFrame(now));
}

std::optional<QRectF> IslandContainer::robotsFrame(double now) const {
  if (geo_.mode != IslandMode::compact || !stripShown_.isSettled(now) || !strip_.workers()) return std::nullopt;
  return CodexCompactWorkers::stripFrame(wingFrame(now));
}

QRectF IslandContainer::wingRedrawRect(double now) const {
  const QRectF wing = wingFrame(now);
  // While the strip scales in or out the wing is drawn scaled: all of it.
  return stripShown_.isSettled(now) ? live_.redrawRect(wing, now) : wing;
}

std::optional<double> IslandContainer::nextWingRedraw(double now) const {
  if (geo_.mode != IslandMode::compact || strip_.showsTeam()) return std::nullopt;
  // The wing compares instants only: the UTC clock reads no time zone, where
  // the local one checks the zone file on every reading, frames included.
  return live_.nextRedraw(now, QDateTime::currentDateTimeUtc());
}

std::optional<double> IslandContainer::wingStep(double now) const {
  if (geo_.mode != IslandMode::compact || strip_.showsTeam()) return std::nullopt;
  return live_.stepAt(now);
}

// The header row in the panel while it shows and takes the pointer.
std::optional<QRectF> IslandContainer::headerFrame(double now) const {
  if (geo_.mode != IslandMode::expanded || (content_ != Content::page && content_ != Content::upload)) return {};
  if (content_ == Content::page && content_view_.headerOpacity(now) <= 0.01) return {};
  return content_view_.headerFrame().translated(contentFrame(now).topLeft());
}

std::optional<QPointF> IslandContainer::toHeader(QPointF panelPoint, double now) const {
  const auto header = headerFrame(now);
  if (!header || !header->contains(panelPoint)) return {};
  return panelPoint - header->topLeft();
}

std::optional<QRectF> IslandContainer::headerControlFrame(int control, double now) const {
  const auto header = headerFrame(now);
  if (!header) return {};
  return content_view_.header().controlRect(control).translated(header->topLeft());
}

// Larger than any content: all of it.
void IslandContainer::invalidateContent() { contentStale_ = QRectF(-1e4, -1e4, 2e4, 2e4); }

#include "IslandContentView.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "AppState.h"
#include "DevicePixels.h"
#include "SmoothScale.h"

namespace {
constexpr Motion pageIn = Motion::spring(0.4, 0.8, 0.16);
constexpr Motion pageOut = Motion::easeIn(0.16);
constexpr Motion headerFade = Motion::easeInOut(0.2);
constexpr double hiddenPageScale = 0.97;
constexpr double layerMargin = 2;
// A few frames, at any frame rate the island uses.
constexpr double aMomentAgo = 0.1;

}  // namespace

IslandContentView::IslandContentView(AppState& state, NotificationCenter& notifications,
                                     std::function<double()> now)
    : state_(state), services_{state, notifications, std::move(now)}, header_(state, notifications) {
  resetPage(state.view());
}

void IslandContentView::setSize(QSizeF size) {
  if (size.width() != size_.width()) header_.layout(size.width());
  size_ = size;
  // Layers of another size are drawn again when next needed (see layerOf).
  for (Slot& slot : slots_)
    if (slot.view) slot.view->setSize(pagesFrame().size());
}

QRectF IslandContentView::pagesFrame() const {
  const double top = topPadding + IslandHeader::height;
  return {pagePadding, top, size_.width() - 2 * pagePadding, size_.height() - top - bottomPadding};
}

IslandPage& IslandContentView::page(IslandView view) {
  Slot& slot = slots_[index(view)];
  const IslandViewContent::Build build = IslandViewContent::build(view, state_);
  const bool made = !slot.view || build.content != slot.build.content;
  if (made) {
    const bool wasShown = slot.shown;
    if (slot.view && wasShown) slot.view->disappeared();
    slot.view = IslandViewContent::makePage(view, build, services_);
    slot.view->setSize(pagesFrame().size());
    slot.view->onChange = [this, &slot, view](const QRectF& area) {
      // Edge lines and antialiased edges reach a little past what changed.
      slot.stale |= area.adjusted(-layerMargin, -layerMargin, layerMargin, layerMargin) & wholeLayer();
      if (onPageChanged && opacity_[index(view)].value(services_.now()) > 0.001)
        onPageChanged(area.translated(pagesFrame().topLeft()));
    };
    slot.stale = wholeLayer();
    slot.redrawAt.reset();
    slot.everyFrame = false;
    if (wasShown) slot.view->appeared(services_.now());
  }
  // Built at every frame that draws the page: only a new page or a change
  // of the store's choice is told (a page may refresh its widgets on it).
  if (made || build.active != slot.build.active) slot.view->setActive(build.active);
  slot.build = build;
  return *slot.view;
}

void IslandContentView::appear(IslandView view, double now) {
  IslandPage& p = page(view);
  Slot& slot = slots_[index(view)];
  if (slot.shown) return;
  slot.shown = true;
  p.appeared(now);
}

void IslandContentView::resetPage(IslandView view) {
  for (IslandView v : IslandViews::allCases) {
    opacity_[index(v)].set(v == view ? 1 : 0);
    scale_[index(v)].set(v == view ? 1 : hiddenPageScale);
  }
  headerOpacity_.set(view == IslandView::confused ? 0 : 1);
  current_ = view;
  retireHiddenPages(services_.now());
  appear(view, services_.now());
}

void IslandContentView::showPage(IslandView view, double now) {
  if (view == current_) return;
  opacity_[index(current_)].animate(0, pageOut, now);
  scale_[index(current_)].animate(hiddenPageScale, pageOut, now);
  opacity_[index(view)].animate(1, pageIn, now);
  scale_[index(view)].animate(1, pageIn, now);
  headerOpacity_.animate(view == IslandView::confused ? 0 : 1, headerFade, now);
  current_ = view;
  forgetHover();  // whatever it showed under the pointer when it went
  appear(view, now);
}

// A page that has faded out hears so, once.
void IslandContentView::retireHiddenPages(double now) {
  for (IslandView v : IslandViews::allCases) {
    Slot& slot = slots_[index(v)];
    if (!slot.shown || v == current_ || !opacity_[index(v)].isSettled(now)) continue;
    slot.shown = false;
    if (slot.view) slot.view->disappeared();
  }
}

IslandPage* IslandContentView::settledPage(double now) {
  const size_t i = index(current_);
  if (!opacity_[i].isSettled(now) || !scale_[i].isSettled(now)) return nullptr;
  return &page(current_);
}

void IslandContentView::currentPageChanged() {
  const Slot& slot = slots_[index(current_)];
  if (slot.view && slot.view->onChange) slot.view->onChange(QRectF(QPointF(0, 0), pagesFrame().size()));
}

void IslandContentView::forgetHover() {
  const Slot& slot = slots_[index(current_)];
  if (slot.view && slot.view->hover(std::nullopt)) currentPageChanged();
}

// Pages that show their own widgets draw them themselves.
bool IslandContentView::showsLayer(IslandView v, double now) const {
  const Slot& slot = slots_[index(v)];
  if (!slot.view || opacity_[index(v)].value(now) <= 0.001) return false;
  QWidget* w = slot.view->widget();
  return !w || !w->isVisible();
}

std::optional<double> IslandContentView::nextPageRedraw(double now) const {
  std::optional<double> next;
  for (IslandView v : IslandViews::allCases) {
    const Slot& slot = slots_[index(v)];
    if (!showsLayer(v, now)) continue;
    for (const auto& at : {slot.redrawAt, slot.aheadAt})
      if (at && (!next || *at < *next)) next = at;
  }
  return next;
}

QRectF IslandContentView::dueRedrawArea(double now) const {
  QRectF area;
  for (IslandView v : IslandViews::allCases) {
    const Slot& slot = slots_[index(v)];
    if (!showsLayer(v, now)) continue;
    area |= slot.stale;
    if (redrawDue(slot, now)) area |= redrawPart(slot, now);
    if (aheadDue(slot, now)) area |= slot.aheadArea;
  }
  return area.translated(pagesFrame().topLeft());
}

void IslandContentView::buildPages(double now) {
  for (IslandView v : IslandViews::allCases)
    if (opacity_[index(v)].value(now) > 0.001) page(v);
}

bool IslandContentView::isAnimating(double now) const {
  if (!headerOpacity_.isSettled(now) || header_.isAnimating(now)) return true;
  for (size_t i = 0; i < opacity_.size(); ++i)
    if (!opacity_[i].isSettled(now) || !scale_[i].isSettled(now)) return true;
  for (IslandView v : IslandViews::allCases)
    if (showsLayer(v, now) && slots_[index(v)].everyFrame) return true;
  return false;
}

void IslandContentView::paint(QPainter& p, double now) {
  retireHiddenPages(now);
  // A redraw of part of a page (a clock's second) leaves out what lies
  // outside it.
  const bool clipped = p.hasClipping();
  const QRectF clip = clipped ? p.clipBoundingRect() : QRectF();
  const double headerAlpha = headerOpacity_.value(now);
  if (headerAlpha > 0.001 && (!clipped || clip.intersects(headerFrame()))) {
    p.save();
    p.setOpacity(p.opacity() * headerAlpha);
    paintHeader(p, now);
    p.restore();
  }
  if (!clipped || clip.intersects(pagesFrame().adjusted(-layerMargin, -layerMargin, layerMargin, layerMargin)))
    paintPages(p, now);
}

void IslandContentView::paintHeader(QPainter& p, double now) const {
  p.save();
  p.translate(headerFrame().topLeft());
  header_.paint(p, now);
  p.restore();
}

// Only pages with something to show are drawn: the current one, and the one
// fading out. A page whose widget is laid over the island draws itself; only
// its backdrop is drawn here. A page is drawn from its layer: so a change to
// another page finds the old one drawn already, and scaled text and icons,
// which cost many times more than scaling one image, are never drawn.
void IslandContentView::paintPages(QPainter& p, double now) {
  const QRectF frame = pagesFrame();
  if (frame.width() <= 0 || frame.height() <= 0) return;
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  for (IslandView v : IslandViews::allCases) {
    const double alpha = std::min(opacity_[index(v)].value(now), 1.0);
    if (alpha <= 0.001) continue;
    IslandPage& view = page(v);
    Slot& slot = slots_[index(v)];
    if (QWidget* w = view.widget(); w && w->isVisible()) {
      slot.layerShownAt = -std::numeric_limits<double>::infinity();
      p.save();
      p.translate(frame.topLeft());
      p.setOpacity(p.opacity() * alpha);
      view.paintBackdrop(p);
      p.restore();
      continue;
    }
    const double scale = scale_[index(v)].value(now);
    p.save();
    p.translate(frame.topLeft());
    const QImage& layer = layerOf(slot, dpr, now, v != current_);
    slot.layerShownAt = now;
    // What was drawn ahead of its moment is shown now.
    if (aheadDue(slot, now)) {
      slot.aheadAt.reset();
      slot.aheadArea = {};
    }
    p.setOpacity(p.opacity() * alpha);
    const QRectF drawn(QPointF(-layerMargin, -layerMargin), layer.deviceIndependentSize());
    // Copied as it stands, and fast, while scaling would move no edge by
    // half a pixel: no farther off than its nearest pixels.
    if (std::abs(scale - 1) * std::max(layer.width(), layer.height()) < 1) {
      p.drawImage(drawn.topLeft(), layer);
    } else {
      // About the page's own centre: a leaving page's may be of the old size.
      const QPointF centre = drawn.center();
      SmoothScale::drawImage(p, QRectF(centre + (drawn.topLeft() - centre) * scale, drawn.size() * scale), layer,
                             SmoothScale::cheapestUnseen(scale_[index(v)].velocity(now),
                                                         std::max(layer.width(), layer.height()), alpha));
    }
    p.restore();
  }
}

// A page drawn by its own widget needs its layer only until it has come in.
bool IslandContentView::layerWanted(double now, double until) const {
  const size_t i = index(current_);
  const Slot& slot = slots_[i];
  if (size_.isEmpty()) return false;
  if (slot.view && slot.view->widget() && opacity_[i].isSettled(now) && scale_[i].isSettled(now)) return false;
  // A moment that came while nobody saw the page (a clock's second while the
  // island was closed) is drawn before the frames that bring it back; one
  // that comes before the next frame (a title's step), before that frame. A
  // page that changes every frame is drawn by the frames themselves.
  return !slot.stale.isEmpty() || slot.layer.size() != layerPixels(slot.layer.devicePixelRatio()) ||
         (redrawDue(slot, until) && !slot.everyFrame);
}

QSize IslandContentView::layerPixels(double dpr) const {
  return ((pagesFrame().size() + QSizeF(2 * layerMargin, 2 * layerMargin)) * dpr).toSize();
}

// The layer's whole area, in page coordinates.
QRectF IslandContentView::wholeLayer() const {
  return QRectF(QPointF(0, 0), pagesFrame().size()).adjusted(-layerMargin, -layerMargin, layerMargin, layerMargin);
}

void IslandContentView::prepareLayer(double devicePixelRatio, double now, double until) {
  if (!layerWanted(now, until)) return;
  page(current_);
  Slot& slot = slots_[index(current_)];
  // What is due by now is drawn for now. Left to a frame, it would have been
  // shown by it; drawn here, a frame still has to show it: on a busy machine
  // this call can come after the moment the frame planned for.
  QRectF dueNow = slot.stale;
  if (redrawDue(slot, now)) dueNow |= redrawPart(slot, now);
  layerOf(slot, devicePixelRatio, now);
  keepAhead(slot, dueNow & wholeLayer(), now);
  if (!redrawDue(slot, until) || slot.everyFrame) return;
  // Drawn for its own moment, and told to the frames from then on.
  const double at = *slot.redrawAt;
  const QRectF area = redrawPart(slot, at) & wholeLayer();
  layerOf(slot, devicePixelRatio, at);
  keepAhead(slot, area, at);
}

// What a page said its next drawing changes holds for that moment. Drawn a
// while after it (the island was closed, the page out of sight, the machine
// busy), the page has missed the moments it would have asked for next, and
// whatever they change (a clock's minute, not only its second hand): all of
// it is out of date.
QRectF IslandContentView::redrawPart(const Slot& slot, double now) const {
  if (slot.redrawAt && now - *slot.redrawAt > aMomentAgo) return wholeLayer();
  return slot.redrawArea.adjusted(-layerMargin, -layerMargin, layerMargin, layerMargin);
}

void IslandContentView::keepAhead(Slot& slot, const QRectF& area, double at) {
  if (area.isEmpty()) return;
  slot.aheadArea |= area;
  slot.aheadAt = std::min(slot.aheadAt.value_or(at), at);
}

// The margin holds the card's edge line, which is centred on the frame.
// A page on its way out keeps the layer it was shown in a moment ago, also
// when the island has changed size for the page coming in, or the page
// changed as it was told it is no longer current: it fades in a fraction of
// a second, and drawing or laying it out again would only make it jump first.
// Otherwise only the part of the page that changed is drawn again: what the
// page said would change once its moment has come, and what it told.
const QImage& IslandContentView::layerOf(Slot& slot, double dpr, double now, bool leaving) {
  const QSize pixels = layerPixels(dpr);
  const bool sameDevice = !slot.layer.isNull() && slot.layer.devicePixelRatio() == dpr;
  if (leaving && sameDevice && (slot.stale.isEmpty() || now - slot.layerShownAt <= aMomentAgo)) return slot.layer;
  if (!sameDevice || slot.layer.size() != pixels) slot.stale = wholeLayer();
  if (redrawDue(slot, now)) slot.stale |= redrawPart(slot, now) & wholeLayer();
  if (slot.stale.isEmpty()) return slot.layer;
  if (slot.layer.size() != pixels) slot.layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  slot.layer.setDevicePixelRatio(dpr);
  QPainter layer(&slot.layer);
  layer.translate(layerMargin, layerMargin);
  clearForRedraw(layer, slot.stale);
  layer.setRenderHint(QPainter::Antialiasing);
  slot.view->paint(layer, now);
  slot.stale = {};
  slot.redrawAt = slot.view->nextRedraw(now);
  slot.everyFrame = slot.redrawAt && *slot.redrawAt <= now;
  slot.redrawArea = slot.view->redrawRect(now);
  return slot.layer;
}

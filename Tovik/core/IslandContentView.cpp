#include "IslandContentView.h"

#include <QPainter>

#include "AppState.h"

namespace {
constexpr Motion pageIn = Motion::spring(0.4, 0.8, 0.16);
constexpr Motion pageOut = Motion::easeIn(0.16);
constexpr Motion headerFade = Motion::easeInOut(0.2);
constexpr double hiddenPageScale = 0.97;
}  // namespace

IslandContentView::IslandContentView(AppState& state, NotificationCenter& notifications)
    : state_(state), header_(state, notifications) {
  pages_.reserve(IslandViews::allCases.size());
  for (IslandView v : IslandViews::allCases) {
    const std::string_view name = IslandViews::rawValue(v);
    pages_.emplace_back(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                        static_cast<int>(index(v)), static_cast<int>(IslandViews::allCases.size()));
  }
  resetPage(state.view());
}

void IslandContentView::setSize(QSizeF size) {
  if (size.width() != size_.width()) header_.layout(size.width());
  size_ = size;
}

QRectF IslandContentView::pagesFrame() const {
  const double top = topPadding + IslandHeader::height;
  return {pagePadding, top, size_.width() - 2 * pagePadding, size_.height() - top - bottomPadding};
}

void IslandContentView::resetPage(IslandView page) {
  for (IslandView v : IslandViews::allCases) {
    opacity_[index(v)].set(v == page ? 1 : 0);
    scale_[index(v)].set(v == page ? 1 : hiddenPageScale);
  }
  headerOpacity_.set(page == IslandView::confused ? 0 : 1);
  current_ = page;
}

void IslandContentView::showPage(IslandView page, double now) {
  if (page == current_) return;
  opacity_[index(current_)].animate(0, pageOut, now);
  scale_[index(current_)].animate(hiddenPageScale, pageOut, now);
  opacity_[index(page)].animate(1, pageIn, now);
  scale_[index(page)].animate(1, pageIn, now);
  headerOpacity_.animate(page == IslandView::confused ? 0 : 1, headerFade, now);
  current_ = page;
}

bool IslandContentView::isAnimating(double now) const {
  if (!headerOpacity_.isSettled(now) || header_.isAnimating(now)) return true;
  for (size_t i = 0; i < opacity_.size(); ++i)
    if (!opacity_[i].isSettled(now) || !scale_[i].isSettled(now)) return true;
  return false;
}

void IslandContentView::paint(QPainter& p, double now) const {
  const double headerAlpha = headerOpacity_.value(now);
  if (headerAlpha > 0.001) {
    p.save();
    p.setOpacity(p.opacity() * headerAlpha);
    paintHeader(p, now);
    p.restore();
  }
  paintPages(p, now);
}

void IslandContentView::paintHeader(QPainter& p, double now) const {
  p.save();
  p.translate(headerFrame().topLeft());
  header_.paint(p, now);
  p.restore();
}

// Only pages with something to show are drawn: the current one, and the one
// fading out.
void IslandContentView::paintPages(QPainter& p, double now) const {
  const QRectF frame = pagesFrame();
  if (frame.width() <= 0 || frame.height() <= 0) return;
  for (IslandView v : IslandViews::allCases) {
    const double alpha = std::min(opacity_[index(v)].value(now), 1.0);
    if (alpha <= 0.001) continue;
    const double scale = scale_[index(v)].value(now);
    p.save();
    p.setOpacity(p.opacity() * alpha);
    p.translate(frame.center());
    p.scale(scale, scale);
    p.translate(-frame.center());
    pages_[index(v)].paint(p, frame);
    p.restore();
  }
}

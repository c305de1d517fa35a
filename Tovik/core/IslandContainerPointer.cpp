// The open page under the pointer: where it stands, what it takes (press,
// drag, menu, scroll), when it next changes by itself, hover and tool tips.

#include "IslandContainer.h"

#include <utility>

#include "AppState.h"

// Turns a panel point into the page's own coordinates, or gives none when it misses the page. It
// also gives none until the content's fade in or out has settled, so no press, menu, scroll or
// hover reaches a half-shown page. With the page's frame at (100, 40), the point (130, 60) becomes
// (30, 20).
std::optional<QPointF> IslandContainer::toPage(QPointF panelPoint, double now) const {
  if (geo_.mode != IslandMode::expanded || content_ != Content::page || !contentShown_.isSettled(now)) return {};
  const QRectF frame = content_view_.pagesFrame().translated(contentFrame(now).topLeft());
  if (!frame.contains(panelPoint)) return {};
  return panelPoint - frame.topLeft();
}

// Null whenever the pages are not what the island shows, and also when the content view has no
// settled page, so callers must test the result.
IslandPage* IslandContainer::settledPage(double now) {
  if (geo_.mode != IslandMode::expanded || content_ != Content::page) return nullptr;
  return content_view_.settledPage(now);
}

// Unlike the pointer's calls, this does not wait for the page to settle: the key goes to whichever
// page is current.
bool IslandContainer::pageKey(const QKeyEvent& key) {
  if (geo_.mode != IslandMode::expanded || content_ != Content::page) return false;
  return content_view_.page(content_view_.currentPage()).keyWithoutFocus(key);
}

QRectF IslandContainer::pageFrame(double now) const {
  return content_view_.pagesFrame().translated(contentFrame(now).topLeft());
}

// Judged by the frame the upload canvas last drew, so the card takes the pointer where it was last
// painted.
std::optional<QRectF> IslandContainer::fileCardFrame(double now) const {
  if (geo_.mode != IslandMode::expanded || content_ != Content::upload) return std::nullopt;
  const USFrame& f = upload_.lastFrame();
  if (!UploadCanvasView::fileCardTakesInput(f) || !UploadCanvasView::showsFileCard(f, uploadInputs()))
    return std::nullopt;
  return UploadCanvasView::fileCardFrame(f).translated(contentFrame(now).topLeft());
}

// While the card takes the pointer its answer is final, even for a miss. Its controls are laid out
// from the card's panel frame, so `p` needs no conversion.
bool IslandContainer::pageTakesPress(QPointF p, double now) {
  if (const auto card = fileCardFrame(now)) return ControlClicks::at(fileCard_.controls(*card), p).has_value();
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  return page && page->takesPress(*local);
}

bool IslandContainer::pagePress(QPointF p, double now) {
  if (const auto card = fileCardFrame(now)) return fileCardClicks_.press(fileCard_.controls(*card), p);
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  if (!page || !page->press(*local, now)) return false;
  // Remembered only once the page has taken the press; later drags and the release go by this
  // pointer, not by what lies under the mouse.
  pressedPage_ = page;
  return true;
}

void IslandContainer::pageDrag(QPointF p, double now) {
  // Converted by the frame alone, not through toPage, so a drag may leave the page: with its left
  // edge at 100, a pointer at 90 arrives as -10. Drags stop if another page has settled or none
  // has.
  if (pressedPage_ && pressedPage_ == settledPage(now)) pressedPage_->drag(p - pageFrame(now).topLeft(), now);
}

void IslandContainer::pageRelease(QPointF p, double now) {
  if (fileCardClicks_.isPressed()) {
    const auto card = fileCardFrame(now);
    // If the card has gone since the press, the release gets an empty list, leaving no control for
    // it to land on.
    fileCardClicks_.release(card ? fileCard_.controls(*card) : std::vector<IslandPage::Control>{}, p);
    return;
  }
  // Cleared before the check, so a page that is no longer the settled one is forgotten without
  // getting the release.
  IslandPage* page = std::exchange(pressedPage_, nullptr);
  if (page && page == settledPage(now)) page->release(p - pageFrame(now).topLeft(), now);
}

bool IslandContainer::pageContextMenu(QPointF p, QPoint globalPos, double now) {
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  return page && page->contextMenu(*local, globalPos);
}

bool IslandContainer::pageScroll(QPointF p, double dy, double now) {
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  if (!page || !page->scroll(*local, dy)) return false;
  // Reached only when the page reports that the scroll did something; the view must be told, as
  // the page's drawing has changed.
  content_view_.currentPageChanged();
  return true;
}

std::vector<IslandPage::Control> IslandContainer::pageControls(double now) {
  if (const auto card = fileCardFrame(now)) return fileCard_.controls(*card);
  IslandPage* page = settledPage(now);
  if (!page) return {};
  std::vector<IslandPage::Control> controls = page->controls();
  const QPointF origin = pageFrame(now).topLeft();
  // A page gives its controls in its own coordinates, while the card's above are already in the
  // panel's.
  for (IslandPage::Control& c : controls) c.rect.translate(origin);
  return controls;
}

std::optional<double> IslandContainer::nextPageRedraw(double now) const {
  if (geo_.mode != IslandMode::expanded || content_ != Content::page) return std::nullopt;
  return content_view_.nextPageRedraw(now);
}

QRectF IslandContainer::pageRedrawArea(double now) const {
  if (geo_.mode != IslandMode::expanded || content_ != Content::page) return {};
  const QRectF area = content_view_.dueRedrawArea(now);
  // Only what the island shows of it: while it springs open, part of a page
  // lies beyond its edges still, and a repaint there would be a part of its
  // own, drawn by itself.
  return area.isEmpty() ? area : area.translated(contentFrame(now).topLeft()) & drawnFrame(now);
}

void IslandContainer::pointerOnIsland(bool inside) {
  // Stores the new state and compares it with the old in one step, so repeated polls with the same
  // answer tell nobody anything.
  if (inside == std::exchange(pointerInside_, inside)) return;
  const auto& notice = state_.codexAttention();
  if (state_.mode() == IslandMode::expanded && state_.view() == IslandView::attention && notice && onAttentionHover)
    onAttentionHover(notice->id, inside);
}

QRectF IslandContainer::pointerMoved(std::optional<QPointF> p, double now) {
  QRectF changed;
  // A pointer that left, or is off the header, is passed on as none, so the header can drop its
  // highlight.
  if (content_view_.header().hover(p ? toHeader(*p, now) : std::nullopt)) {
    invalidateContent(content_view_.headerFrame());
    changed = content_view_.headerFrame().translated(contentFrame(now).topLeft());
  }
  // A page's hover is drawn as any other change of it (see IslandPage::changed).
  const auto onPage = p ? toPage(*p, now) : std::nullopt;
  // This change is not part of the returned area, so an empty result does not mean the page stayed
  // the same.
  if (IslandPage* page = settledPage(now); page && page->hover(onPage)) content_view_.currentPageChanged();
  return changed;
}

bool IslandContainer::click(QPointF p, double now) {
  const auto local = toHeader(p, now);
  invalidateContent();
  return local && content_view_.header().click(*local);
}

QString IslandContainer::toolTipAt(QPointF p, double now) {
  if (const auto local = toHeader(p, now)) return content_view_.header().toolTipAt(*local);
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  // `page` is set only when `local` holds a point, which makes reading `*local` valid here.
  return page ? page->toolTipAt(*local) : QString();
}

int IslandContainer::controlAt(QPointF p, double now) const {
  const auto local = toHeader(p, now);
  return local ? content_view_.header().controlAt(*local) : -1;
}

/*
 * Paints the clipboard history and turns clicks, scrolling and menu choices into calls on it.
 * state() is worked out afresh from the setting and the history, and painting, hit testing,
 * tooltips and controls branch on it. The frame functions supply the same rectangles to drawing
 * and to hitAt, so what is seen and what is clicked agree. A press stores a Hit, release compares
 * it with the one under the pointer, and act carries it out; accessible controls call act
 * directly. copyRow starts the marker, whose opacity and next wake-up are computed from copiedAt_
 * and the clock.
 */
#include "ClipboardView.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "AppState.h"
#include "BotEmote.h"
#include "CapsuleButton.h"
#include "CardBackground.h"
#include "ClipboardRow.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "PageStyle.h"
#include "PageTexts.h"

namespace {

constexpr double headerHeight = 16;
constexpr double headerSpacing = 6;
constexpr double stackSpacing = 3;
constexpr double offSpacing = 14;
const QString blip = QStringLiteral("new-blip");

QFont titleFont() { return PageStyle::font(13, QFont::DemiBold); }
QFont detailFont() { return PageStyle::font(11.5); }
QFont headerFont() { return PageStyle::font(12, QFont::DemiBold); }
QFont hintFont() { return PageStyle::font(11); }
QFont clearFont() { return PageStyle::font(11, QFont::Medium); }

// Made without an action, since it serves for measuring and drawing; its click goes through hitAt
// and act.
CapsuleButton turnOnButton() { return PrimaryButton(PageTexts::turnOn, std::nullopt, {}); }

double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// A title over a wrapped detail line, as one block.
struct TitledText {
  QRectF title, detail;
};

// Measures the wrapped detail first, because the block's height decides the top that centres it on
// centreY. With a title of 16 and a detail of 28, the height is 16 + 3 + 28 = 47 and the top lies
// 23.5 above the centre.
TitledText stack(double left, double width, double centreY, const QString& detail) {
  const QFontMetricsF title(titleFont());
  const double detailHeight =
      QFontMetricsF(detailFont()).boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, detail).height();
  const double height = title.height() + stackSpacing + detailHeight;
  const double top = centreY - height / 2;
  return {QRectF(left, top, width, title.height()),
          QRectF(left, top + title.height() + stackSpacing, width, detailHeight)};
}

void drawStack(QPainter& p, const TitledText& block, const QString& title, const QString& detail) {
  p.setFont(titleFont());
  p.setPen(PageStyle::rowLabel());
  p.drawText(block.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  p.setFont(detailFont());
  p.setPen(PageStyle::dimLabel());
  p.drawText(block.detail.adjusted(0, 0, 0, 200), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, detail);
}

}  // namespace

ClipboardView::ClipboardView(AppState& state, ClipboardHistory& history, Services services)
    : state_(state), history_(history), services_(std::move(services)) {
  subscriptions_.push_back(state_.clipboardEnabled.subscribeToChanges([this](const bool&) { changed(); }));
  subscriptions_.push_back(history_.items.subscribeToChanges([this](const QList<ClipboardHistory::Item>&) {
    // A shorter history lowers maxScroll, so the offset is pulled back before changed() is called;
    // otherwise the list could stay scrolled past its last row.
    scroll_ = std::clamp(scroll_, 0.0, maxScroll());
    changed();
  }));
}

ClipboardView::State ClipboardView::state() const {
  if (!state_.clipboardEnabled()) return State::off;
  return history_.items().isEmpty() ? State::empty : State::list;
}

QRectF ClipboardView::turnOnRect() const {
  const QSizeF s = turnOnButton().size();
  return {size().width() - trailingInset - s.width(), (size().height() - s.height()) / 2, s.width(), s.height()};
}

QRectF ClipboardView::headerRect() const {
  return {leadingInset, listInset, size().width() - leadingInset - trailingInset, headerHeight};
}

QRectF ClipboardView::clearRect() const {
  const QRectF header = headerRect();
  const double w = textWidth(clearFont(), PageTexts::clearHistory);
  return {header.right() - w, header.top(), w, header.height()};
}

QRectF ClipboardView::listRect() const {
  const double top = headerRect().bottom() + stackSpacing;
  return {leadingInset, top, headerRect().width(), std::max(0.0, size().height() - listInset - top)};
}

QRectF ClipboardView::rowRect(qsizetype index) const {
  const QRectF list = listRect();
  return {list.left(), list.top() + double(index) * ClipboardRow::height - scroll_, list.width(), ClipboardRow::height};
}

// Ten rows take 220; in a list 100 high the offset can reach 120. A history that fits gives 0,
// which also keeps the clamps' upper bound from falling below the lower.
double ClipboardView::maxScroll() const {
  return std::max(0.0, double(history_.items().size()) * ClipboardRow::height - listRect().height());
}

void ClipboardView::paint(QPainter& p, double now) {
  CardBackground().paint(p, QRectF(QPointF(0, 0), size()));
  switch (state()) {
    case State::off: paintOff(p); break;
    case State::empty: paintEmpty(p); break;
    case State::list:
      paintHeader(p);
      paintRows(p, now);
      break;
  }
}

void ClipboardView::paintOff(QPainter& p) const {
  const QRectF button = turnOnRect();
  const double width = std::max(0.0, button.left() - offSpacing - leadingInset);
  drawStack(p, stack(leadingInset, width, size().height() / 2, PageTexts::clipboardOffDetail),
            PageTexts::clipboardOffTitle, PageTexts::clipboardOffDetail);
  turnOnButton().paint(p, button.topLeft());
}

void ClipboardView::paintEmpty(QPainter& p) const {
  const double width = size().width() - leadingInset - trailingInset;
  drawStack(p, stack(leadingInset, width, size().height() / 2, PageTexts::clipboardEmptyDetail),
            PageTexts::clipboardEmptyTitle, PageTexts::clipboardEmptyDetail);
}

void ClipboardView::paintHeader(QPainter& p) const {
  const QRectF header = headerRect();
  const int align = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  p.setFont(headerFont());
  p.setPen(PageStyle::rowLabel());
  p.drawText(header, align, PageTexts::recentlyCopied);
  const double hintLeft = header.left() + textWidth(headerFont(), PageTexts::recentlyCopied) + headerSpacing;
  p.setFont(hintFont());
  p.setPen(PageStyle::faintLabel());
  p.drawText(QRectF(hintLeft, header.top(), std::max(0.0, clearRect().left() - hintLeft), header.height()), align,
             PageTexts::clickToCopyAgain);
  p.setFont(clearFont());
  p.setPen(PageStyle::rowIcon());
  p.drawText(clearRect(), align, PageTexts::clearHistory);
}

void ClipboardView::paintRows(QPainter& p, double now) const {
  p.save();
  p.setClipRect(listRect());
  const QDateTime wall = services_.wallClock();
  const auto& items = history_.items();
  // The pointer is tested anew at each paint, so after a scroll the highlight moves to the row now
  // under a still pointer.
  const Hit hovered = pointer_ ? hitAt(*pointer_) : Hit{};
  for (qsizetype i = 0; i < items.size(); ++i) {
    const QRectF row = rowRect(i);
    if (!row.intersects(listRect())) continue;
    const ClipboardHistory::Item& item = items[i];
    ClipboardRow::paint(p, row,
                        {ClipboardRow::oneLine(item.text), ClipboardHistory::ago(item.date, wall),
                         item.appBundleID && services_.appIcon ? services_.appIcon(*item.appBundleID) : QIcon(),
                         markerOpacity(item.id, now), hovered == Hit{Target::row, i}});
  }
  p.restore();
}

// A trapezoid over the time since the copy: at 0.075 s the marker is half in (0.075 / 0.15), from
// 0.15 to 1.2 s it is full, at 1.35 s it is half out (1 - 0.15 / 0.3), and from 1.5 s it is 0.
// Entries other than the copied one get 0.
double ClipboardView::markerOpacity(const QUuid& id, double now) const {
  if (copiedID_ != id) return 0;
  const double t = now - copiedAt_;
  if (t < 0) return 0;
  if (t < markerFadeIn) return t / markerFadeIn;
  if (t < markerDuration) return 1;
  return std::max(0.0, 1 - (t - markerDuration) / markerFadeOut);
}

std::optional<QUuid> ClipboardView::copiedID(double now) const {
  if (copiedID_ && now - copiedAt_ < markerDuration) return copiedID_;
  return std::nullopt;
}

ClipboardView::Hit ClipboardView::hitAt(QPointF at) const {
  switch (state()) {
    case State::off: return turnOnRect().contains(at) ? Hit{Target::turnOn} : Hit{};
    case State::empty: return {};
    case State::list: break;
  }
  if (clearRect().contains(at)) return {Target::clear};
  // Rows scrolled partly out of the list have rectangles that reach over the header, so the point
  // must lie in the list itself.
  if (!listRect().contains(at)) return {};
  // The inverse of rowRect: the list starts at 8 + 16 + 3 = 27, so y 60 with an offset of 10 gives
  // (60 - 27 + 10) / 22 = 1.95, cut to row 1. Space below the last row gives an index past the end
  // and no hit.
  const auto index = qsizetype((at.y() - listRect().top() + scroll_) / ClipboardRow::height);
  if (index < 0 || index >= history_.items().size()) return {};
  return {Target::row, index};
}

// Tells whether the target changed, not whether the pointer moved: moving within one row gives
// false. The old target must be found before pointer_ is overwritten.
bool ClipboardView::hover(std::optional<QPointF> at) {
  const Hit before = pointer_ ? hitAt(*pointer_) : Hit{};
  pointer_ = at;
  return before != (at ? hitAt(*at) : Hit{});
}

bool ClipboardView::takesPress(QPointF at) const { return hitAt(at).target != Target::none; }

bool ClipboardView::press(QPointF at, double) {
  pressed_ = hitAt(at);
  return pressed_.target != Target::none;
}

// A click acts when released over what it was pressed on.
void ClipboardView::release(QPointF at, double) {
  const Hit pressed = std::exchange(pressed_, Hit{});
  if (pressed.target != Target::none && hitAt(at) == pressed) act(pressed);
}

void ClipboardView::act(const Hit& hit) {
  switch (hit.target) {
    case Target::turnOn: state_.clipboardEnabled.set(true); break;
    case Target::clear: history_.clear(); break;
    case Target::row: copyRow(hit.row); break;
    case Target::none: break;
  }
}

// The index is checked here because control actions keep the one they were built with, and the
// history may have shrunk since.
void ClipboardView::copyRow(qsizetype index) {
  if (index < 0 || index >= history_.items().size()) return;
  history_.copy(history_.items()[index]);
  if (services_.playSound) services_.playSound(blip);
  if (services_.notifications)
    services_.notifications->post(NotificationName::triggerEmote, QVariant::fromValue(BotEmote::wink));
  // The copied entry under its new id; a later click takes the marker over.
  const auto& items = history_.items();
  // Read after the copy, as the marker must go to the entry now at the front. An empty history
  // leaves no marker.
  copiedID_ = items.isEmpty() ? std::nullopt : std::optional(items.front().id);
  copiedAt_ = services_.now();
  changed();
}

bool ClipboardView::contextMenu(QPointF at, QPoint globalPos) {
  const Hit hit = hitAt(at);
  if (hit.target != Target::row) return false;
  // Copied by value: popup returns at once, and by the time the removal is chosen the row may hold
  // another entry. The action keeps the history's address and not the view, so the history must
  // outlive the open menu.
  const ClipboardHistory::Item item = history_.items()[hit.row];
  auto* menu = new QMenu;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  ClipboardHistory* history = &history_;
  menu->addAction(PageTexts::remove, [history, item] { history->remove(item); });
  menu->popup(globalPos);
  return true;
}

bool ClipboardView::scroll(QPointF at, double dy) {
  if (state() != State::list || !listRect().contains(at)) return false;
  // A positive dy moves towards the top, as it lowers the offset. At either end the clamp returns
  // the same value and the result is false.
  const double next = std::clamp(scroll_ - dy, 0.0, maxScroll());
  if (next == scroll_) return false;
  scroll_ = next;
  return true;
}

QString ClipboardView::toolTipAt(QPointF at) const {
  if (state() != State::list) return {};
  if (clearRect().contains(at)) return PageTexts::clearHistoryHelp;
  const QRectF title(headerRect().topLeft(), QSizeF(textWidth(headerFont(), PageTexts::recentlyCopied), headerHeight));
  if (title.contains(at)) return PageTexts::recentlyCopiedHelp;
  return {};
}

void ClipboardView::appeared(double now) { shownAt_ = now; }

std::optional<double> ClipboardView::nextRedraw(double now) const {
  if (state() != State::list) return std::nullopt;
  if (copiedID_ && now - copiedAt_ < markerDuration + markerFadeOut) {
    // Every frame while the marker fades, a wake-up at its end otherwise.
    const double t = now - copiedAt_;
    return t < markerFadeIn || t >= markerDuration ? now : copiedAt_ + markerDuration;
  }
  // Ticks are counted from shownAt_: shown at 100 and asked at 145, floor(45 / 30) + 1 = 2 gives
  // 160. The added 1 keeps the result later than now even exactly on a tick, so the redraws don't
  // run without a pause.
  return shownAt_ + (std::floor((now - shownAt_) / ageRefresh) + 1) * ageRefresh;
}

std::vector<IslandPage::Control> ClipboardView::controls() const {
  std::vector<Control> out;
  // The actions change the view although controls() is const, and they must not be run after the
  // view is gone.
  auto* self = const_cast<ClipboardView*>(this);
  switch (state()) {
    case State::off: out.push_back({QAccessible::Button, PageTexts::turnOn, turnOnRect(), [self] { self->act({Target::turnOn}); }, {}}); break;
    case State::empty: break;
    case State::list: {
      out.push_back({QAccessible::Button, PageTexts::clearHistory, clearRect(), [self] { self->act({Target::clear}); }, {}});
      const auto& items = history_.items();
      for (qsizetype i = 0; i < items.size(); ++i) {
        // Cut to the list, so a half-scrolled row offers just its visible part and hidden rows
        // offer none.
        const QRectF row = rowRect(i).intersected(listRect());
        if (row.isEmpty()) continue;
        out.push_back({QAccessible::Button, ClipboardRow::oneLine(items[i].text), row,
                       [self, i] { self->act({Target::row, i}); }, {}});
      }
      break;
    }
  }
  return out;
}

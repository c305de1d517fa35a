/*
 * Lays out two tiles side by side, fills them with the contents their settings resolve to, and
 * passes drawing, pointer input and redraw times between page and contents. Model changes only
 * call changed(); follow() later compares the resolved kinds with those held, swaps contents and
 * starts a cross-fade. It runs before painting, listing controls and looking up a tool tip. A
 * press stores its target for drag() or release() to use up. Each slot remembers the redraw it
 * asked for until a paint reaches that moment.
 */
#include "HomeGridView.h"

#include <QLineF>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "AppState.h"
#include "BatteryMonitor.h"
#include "CalendarStore.h"
#include "ClipboardHistory.h"
#include "NowPlaying.h"
#include "PageStyle.h"
#include "ShelfFile.h"
#include "ShelfStore.h"
#include "WeatherStore.h"

namespace {

// Starts fast and slows towards the end: half the time gives 1 - 0.5^3 = 0.875 of the way.
// Clamping makes a frame that comes late end at exactly 1.
double eased(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return 1 - std::pow(1 - t, 3);
}

// Draws `content` faded and scaled about the tile's centre.
void paintScaled(QPainter& p, const TileContent& content, const QRectF& tile, const QRectF& rect,
                 const QDateTime& now, double opacity, double scale) {
  // Skips content that would be invisible, such as the new one at the very start of a change.
  if (opacity <= 0) return;
  p.save();
  // Multiplied into the painter's own opacity, so a fade already set by the caller still applies.
  p.setOpacity(p.opacity() * opacity);
  // The transform set last acts first: the centre moves to the origin, the content is scaled
  // there, then it moves back.
  p.translate(tile.center());
  p.scale(scale, scale);
  p.translate(-tile.center());
  content.paint(p, rect, now);
  p.restore();
}

}  // namespace

HomeGridView::HomeGridView(HomeTile::Sources sources, std::function<QDateTime()> wallClock,
                           std::function<double()> clockNow)
    : sources_(std::move(sources)), wallClock_(std::move(wallClock)), clockNow_(std::move(clockNow)) {
  // The parameters have been moved from by now, so the body must read the members.
  if (!sources_.wallClock) sources_.wallClock = wallClock_;
  // The new value is ignored, since painting reads the models again. The callback captures this
  // view, so it must not be called after the view is gone.
  auto redraw = [this](const auto&) { changed(); };
  AppState& s = sources_.state;
  subscriptions_.push_back(s.homeTile1.subscribeToChanges(redraw));
  subscriptions_.push_back(s.homeTile2.subscribeToChanges(redraw));
  subscriptions_.push_back(s.weatherEnabled.subscribeToChanges(redraw));
  subscriptions_.push_back(s.calendarEnabled.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.calendar.next.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.calendar.authorized.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.player.isPlaying.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.player.track.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.player.artwork.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.battery.percent.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.battery.onAC.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.battery.charging.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.battery.minutesLeft.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.weather.place.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.weather.weather.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.weather.error.subscribeToChanges(redraw));
  subscriptions_.push_back(s.clipboardEnabled.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.shelfStore().files.subscribeToChanges(redraw));
  subscriptions_.push_back(sources_.clipboardHistory().items.subscribeToChanges(redraw));
}

HomeWidgets::Context HomeGridView::context(const QDateTime& now) const {
  const auto& next = sources_.calendar.next();
  // The time to the start in seconds, negative once the meeting has begun. Without a meeting the
  // test stops before start is read.
  const bool soon = next && HomeWidgets::isMeetingSoon(static_cast<double>(now.msecsTo(next->start)) / 1000);
  return {soon, sources_.player.isPlaying(), sources_.battery.percent().has_value()};
}

// Reads the wall clock on each call, so the result can change with time alone, without a change in
// either setting.
std::pair<HomeWidget, HomeWidget> HomeGridView::resolved() const {
  return HomeWidgets::resolve(sources_.state.homeTile1(), sources_.state.homeTile2(), context(wallClock_()));
}

// Slots are numbered 1 and 2 here, while slots_ is indexed from 0. The tiles halve what the
// leading padding and the gap leave over; a view too narrow for those gives zero width.
QRectF HomeGridView::tileRect(int slot) const {
  const double width = std::max(0.0, (size().width() - leadingPadding - spacing) / 2);
  const double left = leadingPadding + (slot == 1 ? 0 : width + spacing);
  return {left, 0, width, size().height()};
}

// The wall time to show in a frame drawn ahead of its moment: if now is 0.016 s past clockNow_(),
// 16 ms are added. A moment already past, or no clockNow_, gives the wall time as it is.
QDateTime HomeGridView::wallAt(double now) const {
  const QDateTime wall = wallClock_();
  const double ahead = clockNow_ ? now - clockNow_() : 0;
  return ahead > 0 ? wall.addMSecs(std::llround(ahead * 1000)) : wall;
}

// Afterwards both slots have a kind and a content, which the callers dereference without a test.
void HomeGridView::follow(double now) const {
  const auto [first, second] = resolved();
  for (int i = 0; i < 2; ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    const HomeWidget kind = i == 0 ? first : second;
    if (slot.kind == kind) continue;
    // The first contents have nothing to replace and appear without a fade. A change during a fade
    // drops the oldest content and starts again from the newer one.
    if (slot.content) {
      slot.previous = std::move(slot.content);
      slot.previousKind = slot.kind;
      slot.changeStart = now;
    }
    slot.kind = kind;
    // A moment noted for the old content says nothing about the new one.
    slot.askedFor.reset();
    slot.content = HomeTile::content(kind, sources_);
    // setActive() reaches only contents that exist when it is called, so a new one is told here.
    slot.content->setActive(active_);
  }
}

void HomeGridView::paint(QPainter& p, double now) {
  // Kept for controls() and toolTipAt(), which are given no time but may start a change through
  // follow().
  lastNow_ = now;
  follow(now);
  // A redraw of one tile (a clock's second) leaves the other alone.
  for (int slot : {1, 2})
    if (!p.hasClipping() || p.clipBoundingRect().intersects(tileRect(slot).adjusted(-2, -2, 2, 2))) paintSlot(p, slot, now);
}

void HomeGridView::paintSlot(QPainter& p, int index, double now) const {
  Slot& slot = slots_[static_cast<size_t>(index - 1)];
  const QRectF tile = tileRect(index);
  HomeTile::paintFrame(p, tile, hovered_ == index);
  const QDateTime wall = wallAt(now);
  // This paint covers the noted moment, so nextChange() is free to note a later one.
  if (slot.askedFor && now >= slot.askedFor->at) slot.askedFor.reset();
  // Contents stay inside their padding, also while they scale: no clip.
  const double progress = slot.previous ? eased((now - slot.changeStart) / changeDuration) : 1;
  // The old content shrinks from 1 to 0.97 as it fades out, and the new one grows from 0.97 to 1.
  // Each is placed by its own kind's rectangle. At progress 1 the old content is destroyed, which
  // also ends the redraws that nextChange() asks for on every frame.
  if (slot.previous && progress < 1)
    paintScaled(p, *slot.previous, tile, HomeTile::contentRect(tile, *slot.previousKind), wall, 1 - progress,
                1 - 0.03 * progress);
  else slot.previous.reset();
  paintScaled(p, *slot.content, tile, HomeTile::contentRect(tile, *slot.kind), wall, progress, 0.97 + 0.03 * progress);
}

// Tests the rounded shape, so a point in the cut-off corner of a tile's rectangle belongs to no
// tile.
std::optional<int> HomeGridView::slotAt(QPointF at) const {
  for (int slot : {1, 2})
    if (PageStyle::continuousRect(tileRect(slot), HomeTile::cornerRadius).contains(at)) return slot;
  return std::nullopt;
}

Published<HomeWidget>& HomeGridView::setting(int slot) const {
  return slot == 1 ? sources_.state.homeTile1 : sources_.state.homeTile2;
}

std::optional<IslandView> HomeGridView::detailView(int slot) const {
  // Resolved afresh instead of read from slots_, so this also works before follow() has filled
  // them.
  const auto [first, second] = resolved();
  return HomeTile::detailView(slot == 1 ? first : second, sources_.calendar.next().has_value(),
                              sources_.player.track().has_value());
}

void HomeGridView::tap(int slot) {
  if (const auto view = detailView(slot)) sources_.state.view.set(*view);
}

std::unique_ptr<QMenu> HomeGridView::menu(int slot) {
  AppState& state = sources_.state;
  // The menu is given the stored setting, not the kind it resolves to. Its callback holds the
  // state and not this view, so the state is what must outlive the menu.
  return HomeTile::menu(slot, setting(slot)(), [&state, slot](HomeWidget kind) {
    (slot == 1 ? state.homeTile1 : state.homeTile2).set(kind);
  });
}

std::vector<IslandPage::Control> HomeGridView::controls() const {
  follow(lastNow_);
  std::vector<Control> all;
  for (int slot : {1, 2}) {
    const Slot& s = slots_[static_cast<size_t>(slot - 1)];
    auto self = const_cast<HomeGridView*>(this);
    // Each tile's button goes in before its content's controls; controlAt() searches from the back
    // and depends on this order.
    all.push_back({QAccessible::Button, HomeWidgets::title(*s.kind), tileRect(slot), [self, slot] { self->tap(slot); }, {}});
    for (Control& c : s.content->controls(HomeTile::contentRect(tileRect(slot), *s.kind))) all.push_back(std::move(c));
  }
  return all;
}

std::optional<IslandPage::Control> HomeGridView::controlAt(QPointF at) const {
  const auto all = controls();
  // The contents' own controls lie on top of their tile.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->rect.contains(at)) return *it;
  return std::nullopt;
}

// The tile under the pointer brightens its border; its content hears where
// the pointer is (a button under it lightens), the other one that it left.
bool HomeGridView::hover(std::optional<QPointF> at) {
  const std::optional<int> slot = at ? slotAt(*at) : std::nullopt;
  bool changed = slot != hovered_;
  hovered_ = slot;
  const QDateTime wall = wallClock_();
  for (int i : {1, 2}) {
    Slot& s = slots_[static_cast<size_t>(i - 1)];
    // Slots are empty until follow() has run for the first time.
    if (!s.content) continue;
    // The call stands before the || so that it is made for both contents; behind it, a change
    // already found would skip it and leave a content with an outdated hover.
    changed = s.content->hover(HomeTile::contentRect(tileRect(i), *s.kind), slot == i ? at : std::nullopt, wall) ||
              changed;
  }
  return changed;
}

void HomeGridView::setActive(bool active) {
  active_ = active;
  for (Slot& slot : slots_)
    if (slot.content) slot.content->setActive(active);
}

bool HomeGridView::takesPress(QPointF at) const {
  const auto slot = slotAt(at);
  if (!slot) return false;
  // The tile's own button has exactly the tile's rectangle, so a differing rectangle marks a
  // control inside the content.
  const auto control = controlAt(at);
  return (control && control->rect != tileRect(*slot)) || detailView(*slot).has_value();
}

bool HomeGridView::press(QPointF at, double) {
  // Cleared before the early return, so a refused press leaves no older target for release() to
  // act on.
  pressedControl_.reset();
  pressedSlot_.reset();
  pressedFile_.reset();
  if (!takesPress(at)) return false;
  // takesPress() has made sure that there is a slot here, and through controls() it has run
  // follow(), so kind and content are set.
  const auto slot = slotAt(at);
  const Slot& s = slots_[static_cast<size_t>(*slot - 1)];
  const auto control = controlAt(at);
  pressedFile_ = s.content->dragItem(HomeTile::contentRect(tileRect(*slot), *s.kind), at);
  pressedAt_ = at;
  // A draggable file takes precedence over a control at the same point, and the slot is stored
  // beside it: drag() may start with the file, or release() may treat the press as a tap on the
  // tile. A control without an action also counts as the tile.
  if (!pressedFile_ && control && control->rect != tileRect(*slot) && control->action) pressedControl_ = control;
  else pressedSlot_ = slot;
  return true;
}

void HomeGridView::drag(QPointF at, double) {
  // A movement shorter than dragDistance leaves the press as it is, so it can still end as a
  // click.
  if (!pressedFile_ || QLineF(pressedAt_, at).length() < dragDistance) return;
  // Taken out before the drag begins, so further moves of this press start no second one. Clearing
  // the slot as well keeps release() from opening the tile afterwards.
  const QUrl file = *std::exchange(pressedFile_, std::nullopt);
  pressedSlot_.reset();
  if (sources_.startDrag) sources_.startDrag(file);
  else ShelfFile::startDrag(file);
}

void HomeGridView::release(QPointF at, double) {
  // A click acts where it was pressed; sliding off cancels it.
  if (pressedControl_ && pressedControl_->rect.contains(at)) pressedControl_->action();
  else if (pressedSlot_ && slotAt(at) == pressedSlot_) tap(*pressedSlot_);
  pressedControl_.reset();
  pressedSlot_.reset();
  pressedFile_.reset();
  changed();
}

bool HomeGridView::contextMenu(QPointF at, QPoint globalPos) {
  const auto slot = slotAt(at);
  if (!slot) return false;
  // popup() returns at once, so the menu must outlive this call: the unique_ptr gives it up, and
  // WA_DeleteOnClose has Qt delete it when it closes.
  QMenu* shown = menu(*slot).release();
  shown->setAttribute(Qt::WA_DeleteOnClose);
  shown->popup(globalPos);
  return true;
}

QString HomeGridView::toolTipAt(QPointF at) const {
  const auto slot = slotAt(at);
  if (!slot) return {};
  // A tool tip can be asked for before the first paint, when the slots would still be empty.
  follow(lastNow_);
  const Slot& s = slots_[static_cast<size_t>(*slot - 1)];
  const QString text = s.content->toolTipAt(HomeTile::contentRect(tileRect(*slot), *s.kind), at);
  // Shown as plain text: a place name never turns into markup.
  return plainToolTip(text);
}

std::optional<HomeGridView::Slot::Change> HomeGridView::nextChange(Slot& slot, double now, const QDateTime& wall) const {
  // During a cross-fade the slot is due at once, which keeps the frames coming until paintSlot()
  // drops the old content.
  if (slot.previous) return Slot::Change{now, wall};
  // `now` was read before the wall clock, maybe a frame's drawing earlier:
  // asked for at the wall's moment itself, a redraw could come just before
  // it, draw what is already shown and need another. A frame late is unseen.
  constexpr double aFrameLate = 1.0 / 60;
  if (const auto at = slot.content ? slot.content->nextChange(wall) : std::nullopt) {
    // With 400 ms to go, the moment is now + 0.4 + 0.0167. A change already past counts as no
    // wait, not as a negative one.
    const double moment = now + static_cast<double>(std::max<qint64>(0, wall.msecsTo(*at))) / 1000.0 + aFrameLate;
    // Only an earlier moment replaces the noted one, so asking repeatedly cannot push a pending
    // redraw back.
    if (!slot.askedFor || moment < slot.askedFor->at) slot.askedFor = Slot::Change{moment, *at};
  }
  // Read within that frame after its moment (another tile's redraw), the
  // content no longer tells of a change it has not been drawn with yet.
  return slot.askedFor;
}

// A Smart setting is resolved again at least every 30 seconds.
std::optional<double> HomeGridView::nextRedraw(double now) const {
  const QDateTime wall = wallAt(now);
  // The refresh is the longest wait; a slot's own change can only bring the redraw forward.
  double next = now + refreshInterval;
  for (Slot& slot : slots_)
    if (const auto change = nextChange(slot, now, wall)) next = std::min(next, change->at);
  return next;
}

// The tiles that change by themselves at that moment, each by what it
// changes then; the whole page when only the Smart setting's refresh is due.
QRectF HomeGridView::redrawRect(double now) const {
  const QDateTime wall = wallAt(now);
  const auto next = nextRedraw(now);
  QRectF area;
  for (int i : {1, 2}) {
    Slot& slot = slots_[static_cast<size_t>(i - 1)];
    const auto change = nextChange(slot, now, wall);
    // Changes within a millisecond of the earliest share its redraw. A tile due later, or only
    // after the refresh, is left out.
    if (!change || !next || change->at > *next + 0.001) continue;
    // A cross-fade touches the whole tile. Otherwise the content names the area, asked for the
    // wall time of its change and not for the present one, as the two may fall in different
    // minutes.
    area |= slot.previous ? tileRect(i)
                          : slot.content->changeRect(HomeTile::contentRect(tileRect(i), *slot.kind), change->wall);
  }
  return area.isEmpty() ? bounds() : area;
}

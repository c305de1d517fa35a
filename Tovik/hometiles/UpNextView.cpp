/*
 * Shows the next meeting on a card: a coloured bar, the time, the title, the place where it adds
 * something, and a join button if there is a link. layout() works out the frames from the current
 * meeting and view size, and painting, pointer handling, tool tips and controls each call it anew.
 * It returns none exactly when there is no next meeting, so the other methods dereference
 * calendar_.next() after checking it. A calendar change calls changed(), while nextRedraw() keeps
 * the relative time current.
 */
#include "UpNextView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

#include "Color.h"
#include "MeetingText.h"
#include "PageStyle.h"
#include "SymbolIcons.h"
#include "TileStyle.h"

namespace {
constexpr double lineSpacing = 3;
constexpr double timeSpacing = 6;
constexpr double placeSpacing = 4;
constexpr double buttonInsetX = 14, buttonInsetY = 7, buttonSpacing = 6;
const QColor& detailColor() {
  static const QColor c = Color::hex(u"#7B8089");
  return c;
}
const QColor& buttonLabel() {
  static const QColor c = Color::hex(u"#0B0C0E");
  return c;
}
QFont whenFont() { return PageStyle::font(11, QFont::DemiBold); }
QFont detailFont() { return PageStyle::font(11); }
QFont titleFont() { return PageStyle::font(13.5, QFont::DemiBold); }
QFont buttonFont() { return PageStyle::font(12.5, QFont::Medium); }
double iconBox() { return SymbolIcons::boxForPointSize(11); }

// Symbol, gap and label plus 14 at either side; the height is the taller of label and symbol plus
// 7 above and below. layout() reserves this space and paintButton() fills it with the same
// measures.
QSizeF buttonSize() {
  const QFontMetricsF m(buttonFont());
  return {iconBox() + buttonSpacing + m.horizontalAdvance(UpNextView::join) + 2 * buttonInsetX,
          std::max(m.height(), iconBox()) + 2 * buttonInsetY};
}
}  // namespace

UpNextView::UpNextView(const CalendarStore& calendar, std::function<QDateTime()> wallClock, double builtAt,
                       QLocale locale)
    : calendar_(calendar), wallClock_(std::move(wallClock)), builtAt_(builtAt), locale_(std::move(locale)) {
  // The callback captures this view, so the subscription must not outlive it.
  subscriptions_.push_back(calendar_.next.subscribeToChanges([this](const auto&) { changed(); }));
}

// A place is left out when it contains the host of the meeting's link, as when the link was
// entered as the location too; "Room 4" stays beside the button.
bool UpNextView::showsPlace(const CalendarStore::Meeting& meeting) {
  if (!meeting.location) return false;
  if (!meeting.joinURL) return true;
  // Every string contains the empty one, so a link without a host would hide any place; the tilde
  // stands in as a text that a place is unlikely to hold.
  const QString host = meeting.joinURL->host().isEmpty() ? QStringLiteral("~") : meeting.joinURL->host();
  // Host names know no case; the link's own is already lower case.
  return !meeting.location->contains(host, Qt::CaseInsensitive);
}

std::optional<UpNextView::Layout> UpNextView::layout() const {
  const auto& meeting = calendar_.next();
  if (!meeting) return std::nullopt;
  const double lineHeight = QFontMetricsF(detailFont()).height();
  const double titleHeight = QFontMetricsF(titleFont()).height();
  const bool place = showsPlace(*meeting);
  // With lines of 14 and a title of 17 the column is 14 + 3 + 17 = 34 high, or 51 with a place. It
  // is centred as a whole, so in a view 80 high the latter starts at 40 - 25.5 = 14.5.
  const double columnHeight = lineHeight + lineSpacing + titleHeight + (place ? lineSpacing + lineHeight : 0);
  const double centre = size().height() / 2;
  const double barLeft = leadingInset;
  double right = size().width() - trailingInset;
  Layout l;
  l.bar = QRectF(barLeft, centre - barHeight / 2, barWidth, barHeight);
  // The button comes before the texts because it moves their right edge; without it they run to
  // the trailing inset.
  if (meeting->joinURL) {
    const QSizeF button = buttonSize();
    l.button = QRectF(QPointF(right - button.width(), centre - button.height() / 2), button);
    right = l.button->left() - spacing;
  }
  const double left = l.bar.right() + spacing;
  // In a view too narrow for the button and insets the texts get no width rather than a negative
  // one.
  const double width = std::max(0.0, right - left);
  double y = centre - columnHeight / 2;
  l.timeLine = QRectF(left, y, width, lineHeight);
  y += lineHeight + lineSpacing;
  l.title = QRectF(left, y, width, titleHeight);
  // y still points at the title's top here.
  if (place) l.place = QRectF(left, y + titleHeight + lineSpacing, width, lineHeight);
  return l;
}

void UpNextView::paint(QPainter& p, double) {
  // The card is drawn even when there is no meeting to put on it.
  card_.paint(p, QRectF(QPointF(0, 0), size()));
  const auto l = layout();
  if (!l) return;
  const CalendarStore::Meeting& meeting = *calendar_.next();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(PageStyle::capsule(l->bar), Color::hex(meeting.colorHex));
  p.restore();
  paintTimeLine(p, meeting, l->timeLine);
  TileStyle::paintText(p, l->title, meeting.title, titleFont(), TileStyle::titleColor());
  if (l->place) paintPlace(p, *meeting.location, *l->place);
  if (l->button) paintButton(p, *l->button);
}

// The relative time whole, then the dot and the time span as far as they go.
void UpNextView::paintTimeLine(QPainter& p, const CalendarStore::Meeting& meeting, const QRectF& line) const {
  const MeetingText::When when = MeetingText::when(meeting, wallClock_(), locale_);
  // The extra unit leaves room for rounding, so a text given its own measured width is not elided.
  const double whenWidth = std::min(line.width(), QFontMetricsF(whenFont()).horizontalAdvance(when.text) + 1);
  TileStyle::paintText(p, QRectF(line.left(), line.top(), whenWidth, line.height()), when.text, whenFont(),
                       MeetingText::whenColor(when.soon));
  const QString dot = QStringLiteral("·");
  const double dotLeft = line.left() + whenWidth + timeSpacing;
  const double dotWidth = QFontMetricsF(detailFont()).horizontalAdvance(dot) + 1;
  TileStyle::paintText(p, QRectF(dotLeft, line.top(), std::max(0.0, line.right() - dotLeft), line.height()), dot,
                       detailFont(), TileStyle::dimColor());
  const double rangeLeft = dotLeft + dotWidth + timeSpacing;
  TileStyle::paintText(p, QRectF(rangeLeft, line.top(), std::max(0.0, line.right() - rangeLeft), line.height()),
                       MeetingText::timeRange(meeting, locale_), detailFont(), detailColor());
}

void UpNextView::paintPlace(QPainter& p, const QString& place, const QRectF& line) const {
  const double box = iconBox();
  SymbolIcons::named(u"mappin.and.ellipse")
      .draw(p, QRectF(line.left(), line.center().y() - box / 2, box, box), detailColor());
  const double textLeft = line.left() + box + placeSpacing;
  TileStyle::paintText(p, QRectF(textLeft, line.top(), std::max(0.0, line.right() - textLeft), line.height()), place,
                       detailFont(), detailColor());
}

void UpNextView::paintButton(QPainter& p, const QRectF& frame) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(PageStyle::capsule(frame), TileStyle::titleColor());
  const double box = iconBox();
  double x = frame.left() + buttonInsetX;
  SymbolIcons::named(u"video.fill").draw(p, QRectF(x, frame.center().y() - box / 2, box, box), buttonLabel());
  x += box + buttonSpacing;
  p.setFont(buttonFont());
  p.setPen(buttonLabel());
  p.drawText(QRectF(x, frame.top(), frame.right() - x, frame.height()), Qt::AlignLeft | Qt::AlignVCenter, join);
  p.restore();
}

std::vector<IslandPage::Control> UpNextView::controls() const {
  const auto l = layout();
  if (!l || !l->button) return {};
  const CalendarStore* calendar = &calendar_;
  // The action holds the store and a copy of the meeting, not this view, so it joins the meeting
  // the control was made for even if the next one has changed since. The store has to outlive it.
  return {{QAccessible::Button, join, *l->button, [calendar, m = *calendar_.next()] { calendar->join(m); }, {}}};
}

bool UpNextView::onButton(QPointF at) const {
  const auto l = layout();
  return l && l->button && l->button->contains(at);
}

bool UpNextView::takesPress(QPointF at) const { return onButton(at); }

bool UpNextView::press(QPointF at, double) {
  pressed_ = onButton(at);
  return pressed_;
}

// The link opens when the pointer is let go over the button it went down on.
void UpNextView::release(QPointF at, double) {
  // The flag is cleared wherever the pointer ends up, so a press that slid off the button leaves
  // nothing behind. onButton() is true only with a meeting that has a link, which makes the
  // dereference below valid.
  if (!std::exchange(pressed_, false) || !onButton(at)) return;
  calendar_.join(*calendar_.next());
}

QString UpNextView::toolTipAt(QPointF at) const {
  const auto l = layout();
  // The title and place count as one area, including the gap between them; without a place the
  // title is united with itself. The help gives the full texts, which may be elided on the card.
  if (!l || !l->title.united(l->place.value_or(l->title)).contains(at)) return {};
  const CalendarStore::Meeting& meeting = *calendar_.next();
  const QString text = showsPlace(meeting) ? meeting.title + '\n' + *meeting.location : meeting.title;
  return plainToolTip(text);
}

std::optional<double> UpNextView::nextRedraw(double now) const {
  if (!calendar_.next()) return std::nullopt;
  // Redraws fall on a grid that starts at builtAt_: built at 100 with an interval of 30, a call at
  // 145 gives 160, and one at exactly 160 gives 190, so the result lies after `now`.
  return builtAt_ + (std::floor((now - builtAt_) / refreshInterval) + 1) * refreshInterval;
}

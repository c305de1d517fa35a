/*
 * Draws the calendar's next meeting, or two lines of text when there is none. The meeting is read
 * from the store again at each call and not kept, so drawing, controls, tooltip and timing follow
 * the store. One layout function places the parts for both the painting and the Join control,
 * which keeps the pressed area on the drawn pill.
 */
#include "MeetingWidget.h"

#include <QFontMetricsF>
#include <QPainter>

#include "AppState.h"
#include "Color.h"
#include "MeetingText.h"
#include "PageStyle.h"

namespace {
constexpr double freeSpacing = 6;
QFont headlineFont() { return PageStyle::font(13, QFont::DemiBold); }
QFont freeFont() { return PageStyle::font(11); }
QFont whenFont() { return PageStyle::font(11, QFont::DemiBold); }
QFont titleFont() { return PageStyle::font(13, QFont::DemiBold); }
QFont rangeFont() { return PageStyle::font(10.5); }
}  // namespace

// Missing access is mentioned only while the calendar is switched on; with it switched off, the
// line says there are no more meetings, whatever the access.
const QString& MeetingWidget::headline(bool authorized, bool calendarEnabled) {
  return !authorized && calendarEnabled ? accessNeeded : noMeetings;
}

// Stacks the parts from the top down, each placed by the bottom of the one before, so a title of
// two lines pushes the last row and lengthens the bar.
MeetingWidget::Layout MeetingWidget::layout(const QRectF& rect, const CalendarStore::Meeting& meeting) const {
  const double left = rect.left() + barWidth + spacing;
  const double width = std::max(0.0, rect.right() - left);
  Layout l;
  l.when = QRectF(left, rect.top(), width, QFontMetricsF(whenFont()).height());
  // Font, width and line limit have to match those paintMeeting draws the title with, or the room
  // kept here would not fit the drawn lines.
  const auto lines = TileStyle::wrappedLines(meeting.title, titleFont(), width, titleLines);
  // A title that wraps to no lines still keeps the height of one, so the row below does not move
  // up.
  l.title = QRectF(left, l.when.bottom() + lineSpacing, width,
                   static_cast<double>(std::max<qsizetype>(1, lines.size())) * QFontMetricsF(titleFont()).height());
  // The row is as tall as its taller part, each centred in it.
  const double textHeight = QFontMetricsF(rangeFont()).height();
  const QSizeF pillSize = meeting.joinURL ? pill().size() : QSizeF();
  const double rowHeight = std::max(textHeight, pillSize.height());
  const double rowTop = l.title.bottom() + lineSpacing;
  // With a width of 150 and a pill of 60, the time span gets 150 - 64 = 86, a gap of 4 before the
  // pill; in a narrower tile it stops at 0 and does not turn negative.
  const double rangeWidth = std::max(0.0, width - (meeting.joinURL ? pillSize.width() + 4 : 0));
  l.range = QRectF(left, rowTop + (rowHeight - textHeight) / 2, rangeWidth, textHeight);
  if (meeting.joinURL)
    l.pill = QRectF(QPointF(rect.right() - pillSize.width(), rowTop + (rowHeight - pillSize.height()) / 2), pillSize);
  // Follows the content's height, not the tile's: a row ending 70 below the top gives a bar from 2
  // to 68.
  l.bar = QRectF(rect.left(), rect.top() + barInset, barWidth, rowTop + rowHeight - rect.top() - 2 * barInset);
  return l;
}

void MeetingWidget::paint(QPainter& p, const QRectF& rect, const QDateTime& now) const {
  const auto& meeting = calendar_.next();
  if (meeting) paintMeeting(p, rect, *meeting, now);
  else paintFree(p, rect);
}

void MeetingWidget::paintFree(QPainter& p, const QRectF& rect) const {
  const double top = rect.top() + TileStyle::paintCaption(p, rect, QStringLiteral("calendar"), caption) + freeSpacing;
  TileStyle::paintText(p, QRectF(rect.left(), top, rect.width(), rect.bottom() - top),
                       headline(calendar_.authorized(), state_.calendarEnabled()), headlineFont(),
                       TileStyle::titleColor(), 2);
  const double height = QFontMetricsF(freeFont()).height();
  TileStyle::paintText(p, QRectF(rect.left(), rect.bottom() - height, rect.width(), height), freeTime, freeFont(),
                       TileStyle::dimColor());
}

void MeetingWidget::paintMeeting(QPainter& p, const QRectF& rect, const CalendarStore::Meeting& meeting,
                                 const QDateTime& now) const {
  const Layout l = layout(rect, meeting);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(PageStyle::capsule(l.bar), Color::hex(meeting.colorHex));
  p.restore();
  const MeetingText::When when = MeetingText::when(meeting, now, locale_);
  TileStyle::paintText(p, l.when, when.text, whenFont(), MeetingText::whenColor(when.soon));
  TileStyle::paintText(p, l.title, meeting.title, titleFont(), TileStyle::titleColor(), titleLines);
  TileStyle::paintText(p, l.range, MeetingText::timeRange(meeting, locale_), rangeFont(), TileStyle::dimColor());
  if (l.pill) pill().paint(p, l.pill->topLeft());
}

// Without a meeting the tile shows nothing that depends on the time, so no redraw is asked for.
std::optional<QDateTime> MeetingWidget::nextChange(const QDateTime& now) const {
  const auto& meeting = calendar_.next();
  return meeting ? MeetingText::nextChange(*meeting, now) : std::nullopt;
}

std::vector<IslandPage::Control> MeetingWidget::controls(const QRectF& rect) const {
  const auto& meeting = calendar_.next();
  // The layout has a pill only for a meeting with a join link, so this test has to come before the
  // pill is dereferenced below.
  if (!meeting || !meeting->joinURL) return {};
  const CalendarStore* calendar = &calendar_;
  // The action keeps a copy of the meeting and a pointer to the calendar, not to this widget. It
  // joins the meeting the pill was made for even if the store has moved on to another, and does
  // not need the widget to exist any longer.
  return {{QAccessible::Button, join, *layout(rect, *meeting).pill,
           [calendar, m = *meeting] { calendar->join(m); }, {}}};
}

QString MeetingWidget::toolTip() const {
  const auto& meeting = calendar_.next();
  return meeting ? meeting->title : QString();
}

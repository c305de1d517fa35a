#include "ClockWidget.h"

#include <QFontMetricsF>
#include <QPainter>

#include "AnalogClock.h"
#include "Color.h"
#include "PageStyle.h"
#include "SkeletonFormat.h"
#include "TileStyle.h"

namespace {
constexpr double spacing = 10;
// The time gives way down to this share of its size before it is cut.
constexpr double minimumTimeScale = 0.6;
QFont timeFont() { return PageStyle::font(28, QFont::DemiBold); }
QFont dateFont() { return PageStyle::font(11.5, QFont::Medium); }
QFont meetingFont() { return PageStyle::font(11); }
}  // namespace

// Hours and minutes in the locale's own order and clock: a locale's short
// time format may carry seconds (the C locale's does), which the tile cannot fit.
QString ClockWidget::timeText(const QDateTime& now, const QLocale& locale) {
  return SkeletonFormat::format(now, QStringLiteral("jmm"), locale);
}

QString ClockWidget::dateText(const QDateTime& now, const QLocale& locale) {
  return SkeletonFormat::format(now, QStringLiteral("EEEEdMMMM"), locale);
}

QRectF ClockWidget::faceRect(const QRectF& rect) {
  return {rect.right() - faceSide, rect.center().y() - faceSide / 2, faceSide, faceSide};
}

QRectF ClockWidget::changeRect(const QRectF& rect, const QDateTime& now) const {
  return now.time().second() == 59 ? rect : faceRect(rect).adjusted(-2, -2, 2, 2);
}

void ClockWidget::paint(QPainter& p, const QRectF& rect, const QDateTime& now) const {
  const QRectF face = faceRect(rect);
  const QRectF column(rect.left(), rect.top(), face.left() - spacing - rect.left(), rect.height());
  // Too wide a time shrinks until it fits: a clock cut short is no clock.
  QFont time = timeFont();
  const double natural = QFontMetricsF(time).horizontalAdvance(timeText(now, locale_));
  if (natural > column.width() - 1 && natural > 0)
    time.setPointSizeF(time.pointSizeF() * std::max(minimumTimeScale, (column.width() - 1) / natural));
  double y = column.top();
  y += TileStyle::paintText(p, QRectF(column.left(), y, column.width(), 60), timeText(now, locale_), time,
                            TileStyle::titleColor()) + 2;
  TileStyle::paintText(p, QRectF(column.left(), y, column.width(), 20), dateText(now, locale_), dateFont(),
                       TileStyle::secondaryColor());
  const double lineHeight = QFontMetricsF(meetingFont()).height();
  paintMeetingLine(p, QRectF(column.left(), column.bottom() - lineHeight, column.width(), lineHeight), now);
  AnalogClock::paint(p, face, now.time());
}

void ClockWidget::paintMeetingLine(QPainter& p, const QRectF& line, const QDateTime& now) const {
  const auto& meeting = calendar_.next();
  if (!meeting) {
    TileStyle::paintText(p, line, noMeetings, meetingFont(), TileStyle::dimColor());
    return;
  }
  static const QColor titleColour = Color::hex(u"#C5C8CD");
  const QFontMetricsF m(meetingFont());
  const QString relative = QStringLiteral("· ") + CalendarStore::relative(*meeting, now, locale_);
  // The relative text always stays whole; the title gives way.
  const double relativeWidth = m.horizontalAdvance(relative) + 1;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Color::hex(meeting->colorHex));
  p.drawEllipse(QRectF(line.left(), line.center().y() - 3, 6, 6));
  p.restore();
  const double titleLeft = line.left() + 6 + 5;
  const double titleSpace = std::max(0.0, line.right() - relativeWidth - 5 - titleLeft);
  const double titleWidth = std::min(titleSpace, m.horizontalAdvance(meeting->title) + 1);
  TileStyle::paintText(p, QRectF(titleLeft, line.top(), titleWidth, line.height()), meeting->title, meetingFont(),
                       titleColour);
  TileStyle::paintText(p, QRectF(titleLeft + titleWidth + 5, line.top(), relativeWidth, line.height()), relative,
                       meetingFont(), TileStyle::dimColor());
}

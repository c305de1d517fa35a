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
constexpr double lineSpacing = 2;
// The time gives way down to this share of its size.
constexpr double minimumTimeScale = 0.8;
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

QString ClockWidget::dateText(const QDateTime& now, const QLocale& locale, double width) {
  const QFontMetricsF m(dateFont());
  QString text;
  for (const char* skeleton : {"EEEEdMMMM", "EEEdMMMM", "EEEdMMM"}) {
    text = SkeletonFormat::format(now, QString::fromLatin1(skeleton), locale);
    if (m.horizontalAdvance(text) <= width) break;
  }
  return text;
}

double ClockWidget::timeScale(double naturalWidth, double width) {
  if (naturalWidth <= width || naturalWidth <= 0) return 1;
  return std::max(minimumTimeScale, width / naturalWidth);
}

QRectF ClockWidget::faceRect(const QRectF& rect) {
  return {rect.right() - faceSide, rect.center().y() - faceSide / 2, faceSide, faceSide};
}

ClockWidget::LayoutKey ClockWidget::keyAt(const QRectF& rect, const QDateTime& now, bool meeting) {
  return {rect, now.date(), now.time().hour() * 60 + now.time().minute(), meeting};
}

QRectF ClockWidget::changeRect(const QRectF& rect, const QDateTime& at) const {
  if (textsDrawnFor_ != keyAt(rect, at, calendar_.next().has_value())) return rect;
  return faceRect(rect).adjusted(-2, -2, 2, 2);
}

ClockWidget::Layout ClockWidget::layout(const QRectF& rect, const QDateTime& now) const {
  Layout l;
  l.face = faceRect(rect);
  l.column = QRectF(rect.left(), rect.top(), l.face.left() - spacing - rect.left(), rect.height());
  const QRectF& column = l.column;
  // Too wide a time shrinks; when even its smallest size is too wide (a
  // wide desktop font), it leaves out the day period rather than be cut.
  const auto width = [&l](double scale) {
    l.timeFont = timeFont();
    l.timeFont.setPointSizeF(l.timeFont.pointSizeF() * scale);
    return QFontMetricsF(l.timeFont).horizontalAdvance(l.time);
  };
  // Glyph widths do not follow the size exactly: the size that should fit
  // is measured, and made smaller in small steps until it does. Leaves the
  // time's font at the size found; false when even the smallest is too wide.
  const auto fit = [&] {
    double scale = timeScale(width(1), column.width());
    while (width(scale) > column.width() && scale > minimumTimeScale)
      scale = std::max(minimumTimeScale, scale - 0.01);
    return width(scale) <= column.width();
  };
  l.time = timeText(now, locale_);
  if (!fit()) {
    l.time = SkeletonFormat::format(now, QStringLiteral("jmm"), locale_, false);
    fit();
  }
  l.timeAt = column.topLeft();
  l.dateFont = dateFont();
  l.meetingFont = meetingFont();
  l.date = dateText(now, locale_, column.width());
  l.dateAt = QPointF(column.left(), column.top() + QFontMetricsF(l.timeFont).height() + lineSpacing);
  // The meeting line, one line, sits at the bottom of the column. Where it
  // passes below the face it takes the tile's whole width: in common
  // desktop fonts "No more meetings today" is wider than the column.
  const QFontMetricsF m(meetingFont());
  const double lineTop = column.bottom() - m.height();
  const double lineRight = lineTop >= l.face.bottom() ? rect.right() : column.right();
  l.meetingLine = QRectF(column.left(), lineTop, lineRight - column.left(), m.height());
  return l;
}

void ClockWidget::paint(QPainter& p, const QRectF& rect, const QDateTime& now) const {
  const LayoutKey key = keyAt(rect, now, calendar_.next().has_value());
  if (!lastLayout_ || !(lastLayout_->first == key)) lastLayout_.emplace(key, layout(rect, now));
  const Layout& l = lastLayout_->second;
  if (!p.hasClipping() || p.clipBoundingRect().contains(l.column)) textsDrawnFor_ = key;
  else if (p.clipBoundingRect().intersects(l.column)) textsDrawnFor_.reset();
  const double width = l.column.width();
  TileStyle::paintText(p, QRectF(l.timeAt, QSizeF(width, QFontMetricsF(l.timeFont).height())), l.time, l.timeFont,
                       TileStyle::titleColor());
  TileStyle::paintText(p, QRectF(l.dateAt, QSizeF(width, QFontMetricsF(dateFont()).height())), l.date, dateFont(),
                       TileStyle::secondaryColor());
  if (calendar_.next()) {
    // Like the time above it, the line is of the minute shown.
    paintMeetingLine(p, l.meetingLine, now.addMSecs(-(now.time().second() * 1000 + now.time().msec())));
  } else {
    TileStyle::paintText(p, l.meetingLine, noMeetings, meetingFont(), TileStyle::dimColor());
  }
  AnalogClock::paint(p, l.face, now.time());
}

void ClockWidget::paintMeetingLine(QPainter& p, const QRectF& line, const QDateTime& now) const {
  const auto& meeting = calendar_.next();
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

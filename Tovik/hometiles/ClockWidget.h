#pragma once
// The clock tile: the time in large digits, the date, one line about the
// next meeting and a small analog face at the right.

#include <QFont>
#include <QLocale>
#include <optional>
#include <utility>

#include "CalendarStore.h"
#include "TileContent.h"

class ClockWidget : public TileContent {
 public:
  static constexpr double faceSide = 56;
  static inline const QString noMeetings = QStringLiteral("No more meetings today");

  ClockWidget(const CalendarStore& calendar, QLocale locale) : calendar_(calendar), locale_(std::move(locale)) {}

  // "3:00 PM" and "Wednesday, December 16" in en_US; "15:00" and
  // "Mittwoch, 16. Dezember" in de_DE.
  static QString timeText(const QDateTime& now, const QLocale& locale);
  static QString dateText(const QDateTime& now, const QLocale& locale);
  // The date in its longest form that fits `width` in the date's font:
  // full names, then the weekday short ("Wed, December 16"), then both
  // ("Wed, Dec 16").
  static QString dateText(const QDateTime& now, const QLocale& locale, double width);

  // Where each text goes in the padded tile `rect`, and which form of it
  // fits there whole.
  struct Layout {
    QRectF face;
    QRectF column;  // the texts' room, left of the face
    QFont timeFont;
    QString time;
    QPointF timeAt;  // top-left of each line
    QFont dateFont;
    QString date;
    QPointF dateAt;
    QFont meetingFont;
    QRectF meetingLine;  // the next meeting, or "No more meetings today"
  };
  Layout layout(const QRectF& rect, const QDateTime& now) const;

  // The time's scale in a column `width` wide: 1 when it fits, else what
  // fits, but never below 0.8.
  static double timeScale(double naturalWidth, double width);

  void paint(QPainter& painter, const QRectF& rect, const QDateTime& now) const override;
  // The next whole second.
  std::optional<QDateTime> nextChange(const QDateTime& now) const override {
    return now.addMSecs(1000 - now.time().msec());
  }
  // Within the minute the texts on screen were drawn for, only the face's
  // second hand moves.
  QRectF changeRect(const QRectF& rect, const QDateTime& at) const override;

 private:
  static QRectF faceRect(const QRectF& rect);
  void paintMeetingLine(QPainter& painter, const QRectF& line, const QDateTime& now) const;

  const CalendarStore& calendar_;
  QLocale locale_;
  // The texts change by the minute while the face is drawn every second:
  // the last layout is kept for its rectangle, minute and meeting.
  struct LayoutKey {
    QRectF rect;
    QDate day;
    int minuteOfDay = 0;
    bool meeting = false;
    bool operator==(const LayoutKey&) const = default;
  };
  static LayoutKey keyAt(const QRectF& rect, const QDateTime& now, bool meeting);
  mutable std::optional<std::pair<LayoutKey, Layout>> lastLayout_;
  // What the texts were last drawn for whole: a drawing clipped to the face
  // (its second hand) leaves them as they stood, and none is known after
  // one that cut through them.
  mutable std::optional<LayoutKey> textsDrawnFor_;
};

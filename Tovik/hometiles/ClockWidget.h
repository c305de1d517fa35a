#pragma once
// The clock tile: the time in large digits, the date, one line about the
// next meeting and a small analog face at the right.

#include <QLocale>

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

  void paint(QPainter& painter, const QRectF& rect, const QDateTime& now) const override;
  // The next whole second.
  std::optional<QDateTime> nextChange(const QDateTime& now) const override {
    return now.addMSecs(1000 - now.time().msec());
  }
  // Within a minute only the face's second hand moves.
  QRectF changeRect(const QRectF& rect, const QDateTime& now) const override;

 private:
  static QRectF faceRect(const QRectF& rect);
  void paintMeetingLine(QPainter& painter, const QRectF& line, const QDateTime& now) const;

  const CalendarStore& calendar_;
  QLocale locale_;
};

#pragma once
// The meeting tile: the next meeting with how soon it starts, its title,
// its time span and a "Join" pill when it has a join link; without one, a
// calm line (or that the calendar needs access).

#include <QLocale>

#include "CalendarStore.h"
#include "TileContent.h"
#include "TileStyle.h"

class AppState;

class MeetingWidget : public TileContent {
 public:
  static inline const QString caption = QStringLiteral("Next meeting");
  static inline const QString noMeetings = QStringLiteral("No more meetings today");
  static inline const QString accessNeeded = QStringLiteral("Calendar access needed");
  static inline const QString freeTime = QStringLiteral("Enjoy the free time");
  static inline const QString join = QStringLiteral("Join");

  static constexpr double barWidth = 4;
  static constexpr double barInset = 2;
  static constexpr double spacing = 10;
  static constexpr double lineSpacing = 3;
  static constexpr int titleLines = 2;

  // Where the parts of a meeting's content lie in `rect`.
  struct Layout {
    QRectF bar, when, title, range;
    std::optional<QRectF> pill;
  };

  MeetingWidget(const CalendarStore& calendar, const AppState& state, QLocale locale)
      : calendar_(calendar), state_(state), locale_(std::move(locale)) {}

  // The line shown without a next meeting.
  static const QString& headline(bool authorized, bool calendarEnabled);
  Layout layout(const QRectF& rect, const CalendarStore::Meeting& meeting) const;

  void paint(QPainter& painter, const QRectF& rect, const QDateTime& now) const override;
  std::vector<IslandPage::Control> controls(const QRectF& rect) const override;
  QString toolTip() const override;
  // The when-line's next change: its minutes, its colour, "Now", "Ended".
  std::optional<QDateTime> nextChange(const QDateTime& now) const override;

 private:
  void paintFree(QPainter& painter, const QRectF& rect) const;
  void paintMeeting(QPainter& painter, const QRectF& rect, const CalendarStore::Meeting& meeting,
                    const QDateTime& now) const;
  static TileStyle::Pill pill() { return {join, QStringLiteral("video.fill"), true}; }

  const CalendarStore& calendar_;
  const AppState& state_;
  QLocale locale_;
};

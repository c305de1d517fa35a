#pragma once
// The open island's up-next page: one card with the next meeting, how soon
// it starts, its time span, title and place, and a "Join" button when the
// meeting has a join link. It reads the calendar store only and keeps no
// state beyond a pressed button; the relative time refreshes every 30
// seconds from the moment the page was made.

#include <QDateTime>
#include <QLocale>
#include <functional>
#include <optional>
#include <vector>

#include "CalendarStore.h"
#include "CardBackground.h"
#include "IslandPage.h"
#include "Published.h"

class UpNextView : public IslandPage {
 public:
  static inline const QString join = QStringLiteral("Join");

  static constexpr double leadingInset = 96;  // the mascot's room
  static constexpr double trailingInset = 18;
  static constexpr double spacing = 14;
  static constexpr double barWidth = 4;
  static constexpr double barHeight = 48;
  static constexpr double refreshInterval = 30;

  // Where the parts of the row lie, in page coordinates.
  struct Layout {
    QRectF bar, timeLine, title;
    std::optional<QRectF> place, button;
  };

  // `builtAt` is the container's clock now; `wallClock` the time of day.
  UpNextView(const CalendarStore& calendar, std::function<QDateTime()> wallClock, double builtAt,
             QLocale locale = QLocale());

  // The place is shown unless it only repeats the join link.
  static bool showsPlace(const CalendarStore::Meeting& meeting);
  std::optional<Layout> layout() const;

  void paint(QPainter& painter, double now) override;
  std::vector<Control> controls() const override;
  bool takesPress(QPointF at) const override;
  bool press(QPointF at, double now) override;
  void release(QPointF at, double now) override;
  QString toolTipAt(QPointF at) const override;
  std::optional<double> nextRedraw(double now) const override;

 private:
  void paintTimeLine(QPainter& p, const CalendarStore::Meeting& meeting, const QRectF& line) const;
  void paintPlace(QPainter& p, const QString& place, const QRectF& line) const;
  void paintButton(QPainter& p, const QRectF& frame) const;
  bool onButton(QPointF at) const;

  const CalendarStore& calendar_;
  std::function<QDateTime()> wallClock_;
  double builtAt_;
  QLocale locale_;
  CardBackground card_;
  bool pressed_ = false;
  std::vector<Subscription> subscriptions_;
};

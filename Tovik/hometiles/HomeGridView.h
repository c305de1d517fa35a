#pragma once
// The overview page: two home tiles side by side, the first for the setting
// homeTile1 and the second for homeTile2. A Smart setting is resolved again
// at every drawing (at least every 30 seconds, and at once when the store,
// the calendar, the player, the battery or the weather publish), so a tile
// follows the day. A slot whose kind changes scales its old content out and
// the new one in.

#include <QDateTime>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "HomeTile.h"
#include "IslandPage.h"
#include "Published.h"

class HomeGridView : public IslandPage {
 public:
  static constexpr double leadingPadding = 86;  // the mascot's room
  static constexpr double spacing = 8;
  static constexpr double refreshInterval = 30;   // seconds
  static constexpr double changeDuration = 0.35;  // seconds
  static constexpr double dragDistance = 4;

  // `wallClock` gives the time of day the tiles show; `clockNow`, if given,
  // the container's clock now, so that a drawing made ahead of its moment
  // shows the time of day of that moment.
  HomeGridView(HomeTile::Sources sources, std::function<QDateTime()> wallClock,
               std::function<double()> clockNow = {});

  // The Smart rule's facts at `now`.
  HomeWidgets::Context context(const QDateTime& now) const;
  // The kinds the two tiles show now.
  std::pair<HomeWidget, HomeWidget> resolved() const;
  // Slot 1 or 2.
  QRectF tileRect(int slot) const;

  void paint(QPainter& painter, double now) override;
  std::vector<Control> controls() const override;
  bool hover(std::optional<QPointF> at) override;
  bool takesPress(QPointF at) const override;
  bool press(QPointF at, double now) override;
  void drag(QPointF at, double now) override;
  void release(QPointF at, double now) override;
  bool contextMenu(QPointF at, QPoint globalPos) override;
  QString toolTipAt(QPointF at) const override;
  std::optional<double> nextRedraw(double now) const override;
  QRectF redrawRect(double now) const override;
  void setActive(bool active) override;

  // Opens the page a tap on slot 1 or 2 opens; nothing without one.
  void tap(int slot);
  // The kind menu of slot 1 or 2.
  std::unique_ptr<QMenu> menu(int slot);
  bool isHovered(int slot) const { return hovered_ == slot; }

 private:
  struct Slot {
    std::optional<HomeWidget> kind;
    std::unique_ptr<TileContent> content;
    std::optional<HomeWidget> previousKind;
    std::unique_ptr<TileContent> previous;
    double changeStart = 0;
    // A change this slot asked to be drawn for and has not been drawn at
    // yet: its moment on the container's clock, and its time of day.
    struct Change {
      double at;
      QDateTime wall;
    };
    std::optional<Change> askedFor;
  };

  // When a slot's content next changes by itself, on the container's clock;
  // kept as asked for until the slot is drawn at that moment.
  std::optional<Slot::Change> nextChange(Slot& slot, double now, const QDateTime& wall) const;
  // The time of day at the container's moment `now`.
  QDateTime wallAt(double now) const;
  // Brings each slot's content to the kind it resolves to now.
  void follow(double now) const;
  void paintSlot(QPainter& painter, int slot, double now) const;
  std::optional<int> slotAt(QPointF at) const;
  std::optional<Control> controlAt(QPointF at) const;
  std::optional<IslandView> detailView(int slot) const;
  Published<HomeWidget>& setting(int slot) const;

  HomeTile::Sources sources_;
  std::function<QDateTime()> wallClock_;
  std::function<double()> clockNow_;
  mutable std::array<Slot, 2> slots_;
  double lastNow_ = 0;  // the container's clock at the last drawing
  std::optional<int> hovered_;
  bool active_ = false;
  std::optional<Control> pressedControl_;
  std::optional<int> pressedSlot_;
  // A press on a file that turns into a drag once it moves far enough.
  std::optional<QUrl> pressedFile_;
  QPointF pressedAt_;
  std::vector<Subscription> subscriptions_;
};

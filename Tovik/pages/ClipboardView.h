#pragma once
// The page of `clipboard`: the clipboard history as a scrolling list of
// one-line rows, newest first. A click on a row puts its text back on the
// clipboard (with a sound, a wink and a "Copied" marker for 1.2 seconds), a
// secondary click offers "Remove", and "Clear history" empties the list.
// With the history off it offers to turn it on; on but empty, it says so.
// Painted; the marker's fades and the ages' 30-second refresh run on the
// container's clock through nextRedraw.

#include <QDateTime>
#include <QIcon>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "ClipboardHistory.h"
#include "IslandPage.h"
#include "Published.h"

class AppState;
class NotificationCenter;

class ClipboardView : public IslandPage {
 public:
  static constexpr double leadingInset = 96;
  static constexpr double trailingInset = 18;
  static constexpr double listInset = 8;
  static constexpr double markerDuration = 1.2;
  static constexpr double markerFadeIn = 0.15;
  static constexpr double markerFadeOut = 0.3;
  static constexpr double ageRefresh = 30;

  struct Services {
    NotificationCenter* notifications = nullptr;
    std::function<void(const QString&)> playSound;
    std::function<QDateTime()> wallClock;  // for the ages
    // The icon of a source's window class; null for none.
    std::function<QIcon(const QString&)> appIcon;
    std::function<double()> now;  // the container's clock
  };

  enum class State { off, empty, list };

  ClipboardView(AppState& state, ClipboardHistory& history, Services services);

  State state() const;
  void paint(QPainter& painter, double now) override;
  std::vector<Control> controls() const override;
  bool hover(std::optional<QPointF> at) override;
  bool takesPress(QPointF at) const override;
  bool press(QPointF at, double now) override;
  void release(QPointF at, double now) override;
  bool contextMenu(QPointF at, QPoint globalPos) override;
  bool scroll(QPointF at, double dy) override;
  QString toolTipAt(QPointF at) const override;
  void appeared(double now) override;
  std::optional<double> nextRedraw(double now) const override;
  // The rows: the marker's fades and the ages.
  QRectF redrawRect(double now) const override { return (void)now, listRect(); }

  // Frames, in page coordinates.
  QRectF turnOnRect() const;
  QRectF headerRect() const;
  QRectF clearRect() const;
  QRectF listRect() const;
  QRectF rowRect(qsizetype index) const;  // scrolled

  // The entry whose row shows "Copied", while it does.
  std::optional<QUuid> copiedID(double now) const;
  // Runs a row's action: copy back, sound, wink, marker.
  void copyRow(qsizetype index);

 private:
  enum class Target { none, turnOn, clear, row };
  struct Hit {
    Target target = Target::none;
    qsizetype row = -1;
    bool operator==(const Hit&) const = default;
  };

  Hit hitAt(QPointF at) const;
  void act(const Hit& hit);
  double markerOpacity(const QUuid& id, double now) const;
  double maxScroll() const;
  void paintOff(QPainter& p) const;
  void paintEmpty(QPainter& p) const;
  void paintHeader(QPainter& p) const;
  void paintRows(QPainter& p, double now) const;

  AppState& state_;
  ClipboardHistory& history_;
  Services services_;
  std::optional<QUuid> copiedID_;
  double copiedAt_ = 0;
  std::optional<QPointF> pointer_;
  Hit pressed_;
  double scroll_ = 0;
  double shownAt_ = 0;
  std::vector<Subscription> subscriptions_;
};

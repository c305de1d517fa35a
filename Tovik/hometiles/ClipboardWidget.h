#pragma once
// The clipboard tile: the newest copied text with "Copy again", an
// invitation to turn the history on, or a note that nothing was copied yet.
// "Copy again" shows "Copied" with a check mark for 1.2 seconds after the
// first press.

#include <QDateTime>
#include <functional>

#include "ClipboardHistory.h"
#include "TileContent.h"
#include "TileStyle.h"

class AppState;

class ClipboardWidget : public TileContent {
 public:
  static constexpr int copiedMilliseconds = 1200;
  static inline const QString offTitle = QStringLiteral("History is off");
  static inline const QString emptyDetail = QStringLiteral("Copy some text anywhere");
  static inline const QString copyAgain = QStringLiteral("Copy again");

  enum class State { off, newest, empty };

  struct Services {
    std::function<void(const QString&)> playSound;
    std::function<QDateTime()> wallClock;
  };

  ClipboardWidget(AppState& state, ClipboardHistory& history, Services services);

  State state() const;
  // Whether the pill reads "Copied" at that time of day: a drawing made
  // ahead of its moment shows that moment's pill.
  bool showsCopied(const QDateTime& at) const;

  void paint(QPainter& painter, const QRectF& rect, const QDateTime& now) const override;
  std::vector<IslandPage::Control> controls(const QRectF& rect) const override;
  std::optional<QDateTime> nextChange(const QDateTime& now) const override;

  // The pill's action in each state.
  void turnOn();
  void copyNewest();

 private:
  TileStyle::Pill pill(const QDateTime& at) const;
  QRectF pillRect(const QRectF& rect, const QDateTime& at) const;

  AppState& state_;
  ClipboardHistory& history_;
  Services services_;
  std::optional<QDateTime> copiedUntil_;
};

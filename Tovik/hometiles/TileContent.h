#pragma once
// The content of one home tile, drawn inside the tile frame's padding. The
// frame (HomeTile) owns hover, tap and the kind menu; a content only draws
// and may offer controls of its own (a pill) and hover help.

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "IslandPage.h"

class QPainter;

class TileContent {
 public:
  virtual ~TileContent() = default;
  // `rect` is the padded content area in page coordinates; `now` the wall
  // clock.
  virtual void paint(QPainter& painter, const QRectF& rect, const QDateTime& now) const = 0;
  virtual std::vector<IslandPage::Control> controls(const QRectF& rect) const { return (void)rect, std::vector<IslandPage::Control>{}; }
  // Plain text; empty for none.
  virtual QString toolTip() const { return {}; }
  // Hover help at `at`; the whole tile's by default.
  virtual QString toolTipAt(const QRectF& rect, QPointF at) const { return (void)rect, (void)at, toolTip(); }
  // Asked right after the content was drawn at wall time `now`: the moment
  // at which it next changes by itself (a clock's next second, a scrolling
  // title's next step), `now` while a change is animated at every frame,
  // none when it waits for its models.
  virtual std::optional<QDateTime> nextChange(const QDateTime& now) const { return (void)now, std::nullopt; }
  // What that change, at wall time `at`, redraws of the content drawn in
  // `rect`: all of it unless the content knows better (a clock face's
  // second hand).
  virtual QRectF changeRect(const QRectF& rect, const QDateTime& at) const { return (void)at, rect; }
  // The pointer over the content drawn in `rect`, or none: true when the
  // drawing changed (a button under it lightens).
  virtual bool hover(const QRectF& rect, std::optional<QPointF> at, const QDateTime& now) {
    return (void)rect, (void)at, (void)now, false;
  }
  // Whether the page showing the tile is the current one: a title scrolls
  // only then.
  virtual void setActive(bool active) { (void)active; }
  // The file a drag starting at `at` carries out of the tile; none where a
  // press is the tile's tap.
  virtual std::optional<QUrl> dragItem(const QRectF& rect, QPointF at) const {
    return (void)rect, (void)at, std::nullopt;
  }
};

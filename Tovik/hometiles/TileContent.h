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
  // The content changes with every second of the wall clock (a clock face).
  virtual bool ticksEverySecond() const { return false; }
  // A change is still being animated at wall time `now`: draw every frame.
  virtual bool animating(const QDateTime& now) const { return (void)now, false; }
  // The wall-clock moment at which the content next changes by itself;
  // none when it waits for its models.
  virtual std::optional<QDateTime> changesAt() const { return std::nullopt; }
  // The file a drag starting at `at` carries out of the tile; none where a
  // press is the tile's tap.
  virtual std::optional<QUrl> dragItem(const QRectF& rect, QPointF at) const {
    return (void)rect, (void)at, std::nullopt;
  }
};

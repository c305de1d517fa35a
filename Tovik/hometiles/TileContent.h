#pragma once
// The content of one home tile, drawn inside the tile frame's padding. The
// frame (HomeTile) owns hover, tap and the kind menu; a content only draws
// and may offer controls of its own (a pill) and hover help.

#include <QDateTime>
#include <QRectF>
#include <QString>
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
  // The content changes with every second of the wall clock (a clock face).
  virtual bool ticksEverySecond() const { return false; }
  // A change is still being animated at wall time `now`: draw every frame.
  virtual bool animating(const QDateTime& now) const { return (void)now, false; }
};

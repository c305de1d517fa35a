#pragma once
// A drawing that stays the same from frame to frame (a tile's frame, a clock's
// dial, a button's disc), kept as an image at the device's own pixels and
// copied at whole device pixels afterwards: a copy costs a fraction of filling
// and stroking curved outlines anew. The image is made for the sub-pixel
// position the drawing lands on, so the copy matches the drawing pixel for
// pixel. Drawn through a rotation or a scale other than a screen's pixel
// ratio (a tile scaling in), the drawing is painted directly instead. Below
// full opacity the picture shows as one layer: its parts do not show through
// each other.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

#include "RecentCache.h"

class QPainter;

class PaintCache {
 public:
  // How far a drawing may reach beyond its bounds (an outline's half-width,
  // antialiasing), in logical pixels.
  static constexpr double margin = 2;

  explicit PaintCache(size_t capacity) : entries_(capacity) {}

  // Draws what `draw` paints within `bounds` (plus `margin`). `key` names
  // everything the drawing depends on besides the size of `bounds`, the pixel
  // ratio and the sub-pixel position (a colour, a hover state, the positions
  // of parts relative to `bounds`); `draw` paints in the same coordinates as
  // `painter`, with the painter's render hints.
  void paint(QPainter& painter, const QRectF& bounds, const QString& key,
             const std::function<void(QPainter&)>& draw);

  size_t size() const { return entries_.size(); }

  // A filled antialiased circle in `rect` (the buttons' discs), from one
  // cache shared by every caller.
  static void disc(QPainter& painter, const QRectF& rect, const QColor& color);

 private:
  struct Entry {
    QString key;
    QSizeF size;
    double ratio = 1;
    QPointF offset;  // the drawing's sub-pixel position on the image
    int hints = 0;
    QImage image;
  };

  const Entry& entry(QPainter& painter, const QRectF& bounds, const QString& key, double ratio, QPointF offset,
                     const std::function<void(QPainter&)>& draw);

  RecentCache<Entry> entries_;
};

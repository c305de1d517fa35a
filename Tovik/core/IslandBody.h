#pragma once
// The island's body: its black outline and, under the open island, the soft
// shadow. While it springs, a new shape each frame, it is drawn in pieces on
// a screen's own pixels: the straight parts as rectangles of whole pixels
// (the pixels an edge cuts at their share of cover), only the ears and the
// rounded corners as curves, and the shadow copied unscaled from kept
// images; the whole antialiased outline over a stretched shadow costs twice
// as much. Through any other transform (something scaling) it is drawn
// whole. A resting shape (the same twice in a row) is copied from a kept
// picture of it.

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include "IslandShadow.h"
#include "IslandShape.h"
#include "PaintCache.h"

class QPainter;

class IslandBody {
 public:
  // At the painter's origin: the top-left of the island's frame.
  void paint(QPainter& painter, const IslandShape& shape, bool shadowed);
  // The body as one antialiased outline over the nine-slice shadow, as it is
  // drawn through any transform: what the pieces match.
  void paintWhole(QPainter& painter, const IslandShape& shape, bool shadowed);

 private:
  bool paintPieces(QPainter& painter, const IslandShape& shape, bool shadowed);

  IslandShadow shadow_;
  QPainterPath path_;  // reused from frame to frame
  QImage column_;      // black, for the sides' partly covered pixels
  IslandShape lastShape_;
  bool lastShadowed_ = false;
  QString keptKey_;  // names lastShape_ in kept_ once it came twice
  QRectF keptArea_;
  PaintCache kept_{2};
};

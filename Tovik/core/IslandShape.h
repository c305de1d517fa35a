#pragma once
// The island's outline: a black band hanging from the top edge of the screen,
// rounded at the bottom, with concave ears where its sides meet the top edge,
// and the size, mode and page it is drawn for.

#include <QPainterPath>

#include "IslandMode.h"
#include "IslandView.h"

struct IslandShape {
  double width = 0;
  double height = 0;
  double cornerRadius = 0;
  double earRadius = 0;

  bool operator==(const IslandShape&) const = default;

  // In the island's own coordinates: origin at the top-left corner of its
  // frame, y downwards. The top edge reaches `earRadius` beyond both sides.
  QPainterPath path() const;
  // Same, built into `out` (reusing its storage).
  void buildPath(QPainterPath& out) const;
};

struct IslandGeometry {
  IslandMode mode = IslandMode::hidden;
  IslandView view = IslandView::overview;
  double width = 184;
  double height = 32;

  bool operator==(const IslandGeometry&) const = default;

  // Corner radius: 20 open, else 8 per 32 points of height (at most 10).
  double cornerRadius() const;
  // Ear radius: none hidden, 6 per 32 points of height (at most 8) compact,
  // 12 open.
  double earRadius() const;
  // The outline for a pull of the open island (points, down positive); the
  // height never drops below 70 % of the island's.
  IslandShape shape(double pull) const;
};

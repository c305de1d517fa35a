#pragma once
// What the island needs to know about one screen.

#include <QRectF>
#include <optional>

struct IslandDisplaySnapshot {
  // The screen's frame in global coordinates (Qt's: origin top-left, y down).
  QRectF frame;
  // Top safe-area inset: the camera housing's height; 0 without one.
  double safeTop = 0;
  // Widths of the strips left and right of the housing, when reported.
  std::optional<double> leftWidth;
  std::optional<double> rightWidth;
  bool isMain = false;

  bool operator==(const IslandDisplaySnapshot& o) const {
    // Exact comparison: QRectF's own == is fuzzy.
    return frame.x() == o.frame.x() && frame.y() == o.frame.y() && frame.width() == o.frame.width() &&
           frame.height() == o.frame.height() && safeTop == o.safeTop && leftWidth == o.leftWidth &&
           rightWidth == o.rightWidth && isMain == o.isMain;
  }
};

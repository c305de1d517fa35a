#include "WindowShape.h"

#include <QWidget>

#include "OverlayWindowHints.h"

WindowShape::WindowShape(QWidget& window) : window_(window), cut_(OverlayWindowHints::needsShapeMask()) {}

void WindowShape::set(const QRegion& shape) {
  if (shape == shape_) return;
  shape_ = shape;
  if (cut_ && !shape.isEmpty()) window_.setMask(shape);
}

void WindowShape::shown() {
  cut_ = OverlayWindowHints::needsShapeMask();
  if (!cut_) window_.clearMask();
  else if (!shape_.isEmpty()) window_.setMask(shape_);
}

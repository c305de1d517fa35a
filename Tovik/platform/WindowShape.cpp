/*
 * Remembers the latest shape in device pixels even while no cut is needed, so that shown() can
 * apply it once compositing has gone.
 */
#include "WindowShape.h"

#include <QPainterPath>
#include <QTransform>
#include <QWidget>

#include "OverlayWindowHints.h"

WindowShape::WindowShape(QWidget& window) : window_(window), cut_(OverlayWindowHints::needsShapeMask()) {}

void WindowShape::set(const QPainterPath& outline) {
  const double ratio = window_.devicePixelRatioF();
  // Scaled before rounding to whole pixels: at ratio 1.5 an edge at 101 becomes 151.5, then 152.
  setDevicePixels(QRegion(QTransform::fromScale(ratio, ratio).map(outline).toFillPolygon().toPolygon()));
}

void WindowShape::setDevicePixels(const QRegion& pixels) {
  if (pixels == shape_) return;
  shape_ = pixels;
  if (cut_ && !pixels.isEmpty()) apply(pixels);
}

void WindowShape::shown() {
  cut_ = OverlayWindowHints::needsShapeMask();
  // The empty region lifts a cut left from an earlier showing.
  if (!cut_) apply(QRegion());
  else if (!shape_.isEmpty()) apply(shape_);
}

// Where it cannot be cut natively, Qt's mask cuts it at logical pixels.
void WindowShape::apply(const QRegion& pixels) {
  if (OverlayWindowHints::cutToDevicePixels(&window_, pixels)) return;
  const double ratio = window_.devicePixelRatioF();
  if (pixels.isEmpty()) window_.clearMask();
  else window_.setMask(QTransform::fromScale(1 / ratio, 1 / ratio).map(pixels));
}

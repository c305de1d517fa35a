#pragma once
// A drawing kept as device pixels and copied for as long as it would come
// out the same: the same thing drawn through the same transform, up to a
// move by whole device pixels. Kept only once it has been drawn twice in a
// row, so that a drawing that changes every frame (a spring) is drawn
// directly instead of into the cache and then copied.

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <functional>

class QPainter;

class PixelCache {
 public:
  // Draws what `draw` draws through `painter` within `area` (logical
  // coordinates, all it may touch). `same` tells whether it draws the same
  // as at the last call.
  void paint(QPainter& painter, const QRectF& area, bool same, const std::function<void(QPainter&)>& draw);
  void clear() { kept_ = false; }

 private:
  QImage image_;
  QSize size_;        // in device pixels
  QTransform phase_;  // the device transform, moved to the image's corner
  bool kept_ = false;
  bool drawnBefore_ = false;  // the last call drew the same through the same phase
};

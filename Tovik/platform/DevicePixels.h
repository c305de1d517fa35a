#pragma once
// Copying a picture made at the device's own pixels back onto them.

#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QPoint>
#include <QRect>
#include <QTransform>

// The device pixels of `deviceArea` (in device pixels) that a drawing can
// change: within the device and the painter's clip.
inline QRect visibleDevicePixels(QPainter& painter, const QRectF& deviceArea) {
  if (!painter.device()) return {};
  // What the painter makes of its logical coordinates without a world
  // transform: its pixel ratio, also when a widget is drawn into an image of
  // another ratio.
  painter.save();
  painter.resetTransform();
  const QTransform base = painter.deviceTransform();
  QRect pixels = deviceArea.toAlignedRect();
  pixels &= base.mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height())).toAlignedRect();
  if (painter.hasClipping()) pixels &= base.mapRect(painter.clipBoundingRect()).toAlignedRect();
  painter.restore();
  return pixels;
}

// Draws `image` one of its pixels on one of the device's, its top-left pixel
// on device pixel `at`, whatever the painter's transform and the image's
// pixel ratio, also where the device lies behind a redirection (a widget
// drawn into an image of another ratio). Unscaled, the copy takes the raster
// engine's plain path.
inline void drawOnDevicePixels(QPainter& painter, const QImage& image, QPoint at) {
  const double ratio = image.devicePixelRatio();
  painter.save();
  painter.setWorldTransform(QTransform::fromScale(ratio, ratio) * QTransform::fromTranslate(at.x(), at.y()) *
                            painter.deviceTransform().inverted() * painter.worldTransform());
  painter.drawImage(QPointF(0, 0), image);
  painter.restore();
}

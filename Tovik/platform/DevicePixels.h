#pragma once
// Copying a picture made at the device's own pixels back onto them.

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QTransform>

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

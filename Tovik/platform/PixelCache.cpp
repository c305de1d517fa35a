/*
 * Paints a changing drawing straight to the painter; from the second matching call in a row it
 * renders into an image once, then copies that image.
 */
#include "PixelCache.h"

#include <QPainter>

void PixelCache::paint(QPainter& painter, const QRectF& area, bool same, const std::function<void(QPainter&)>& draw) {
  const QTransform toDevice = painter.deviceTransform();
  const QRect pixels = toDevice.mapRect(area).toAlignedRect();
  // A drawing at x 10.5 and later at 20.5 takes corners 10 and 20, so the phase holds 0.5 both
  // times and the image still fits.
  const QTransform phase = toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top());
  const bool repeat = same && phase == phase_ && size_ == pixels.size();
  if (!repeat) kept_ = false;
  if (!kept_ && !(repeat && drawnBefore_)) {
    // New, or seen once: drawn directly.
    drawnBefore_ = true;
    phase_ = phase;
    size_ = pixels.size();
    draw(painter);
    return;
  }
  if (!kept_) {
    if (image_.size() != size_) image_ = QImage(size_, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    QPainter p(&image_);
    p.setRenderHints(painter.renderHints());
    p.setWorldTransform(phase);
    draw(p);
    kept_ = true;
  }
  // One image pixel on one device pixel: a plain copy.
  painter.save();
  // Cancels the painter's own mapping, so the image's corner lands on the area's corner in device
  // pixels.
  painter.setWorldTransform(QTransform::fromTranslate(pixels.left(), pixels.top()) * toDevice.inverted() *
                            painter.worldTransform());
  painter.drawImage(QPointF(0, 0), image_);
  painter.restore();
}

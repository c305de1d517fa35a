#include "PaintCache.h"

#include <QPainter>
#include <QPaintDevice>
#include <cmath>

#include "DevicePixels.h"

namespace {

bool near(QPointF a, QPointF b) {
  // Well below what antialiasing can show (1/256 of a pixel of coverage).
  constexpr double tolerance = 1.0 / 512;
  return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

}  // namespace

void PaintCache::paint(QPainter& p, const QRectF& bounds, const QString& key,
                       const std::function<void(QPainter&)>& draw) {
  if (bounds.isEmpty()) return;
  const auto ratio = p.device() ? plainPixelRatio(p.deviceTransform()) : std::nullopt;
  if (!ratio || p.compositionMode() != QPainter::CompositionMode_SourceOver) {
    draw(p);
    return;
  }
  // The image's corner sits on a whole device pixel `margin` or more before
  // the drawing; `offset` is where the drawing's corner falls on it.
  const QPointF corner = p.deviceTransform().map(bounds.topLeft()) - QPointF(margin, margin) * *ratio;
  const QPointF whole(std::floor(corner.x()), std::floor(corner.y()));
  const QPointF offset = corner - whole + QPointF(margin, margin) * *ratio;
  drawOnDevicePixels(p, entry(p, bounds, key, *ratio, offset, draw).image, whole.toPoint());
}

const PaintCache::Entry& PaintCache::entry(QPainter& p, const QRectF& bounds, const QString& key, double ratio,
                                           QPointF offset, const std::function<void(QPainter&)>& draw) {
  const int hints = int(p.renderHints());
  return entries_.find(
      [&](const Entry& e) {
        return e.key == key && e.size == bounds.size() && e.ratio == ratio && e.hints == hints && near(e.offset, offset);
      },
      [&]() -> Entry {
        const QSizeF extent = bounds.size() * ratio + QSizeF(offset.x(), offset.y()) + QSizeF(margin, margin) * ratio;
        QImage image(QSize(int(std::ceil(extent.width())), int(std::ceil(extent.height()))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The image carries the ratio while it is drawn too, so that what reads
        // the device's ratio (the symbols' own images) draws at full resolution.
        image.setDevicePixelRatio(ratio);
        {
          QPainter layer(&image);
          layer.setRenderHints(p.renderHints());
          // The drawing's corner moved to `offset` on the image's pixels.
          layer.setWorldTransform(
              QTransform::fromTranslate(offset.x() / ratio - bounds.left(), offset.y() / ratio - bounds.top()));
          draw(layer);
        }
        return {key, bounds.size(), ratio, offset, hints, std::move(image)};
      });
}

void PaintCache::disc(QPainter& p, const QRectF& rect, const QColor& color) {
  // A few sizes and colours of button.
  static PaintCache discs(16);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  discs.paint(p, rect, QString::number(color.rgba(), 16), [&](QPainter& layer) {
    layer.setPen(Qt::NoPen);
    layer.setBrush(color);
    layer.drawEllipse(rect);
  });
  p.restore();
}

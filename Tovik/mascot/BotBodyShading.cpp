#include "BotBodyShading.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "BotDrawing.h"

namespace {

// Half-extents of the image in body radii: the body's widest bounds with a
// margin, so that filtering at its edge never reaches the repeated tile.
constexpr double halfWidth = 1.26, halfHeight = 1.06;

// Whole multiples of this many device pixels of radius share one image.
constexpr int radiusStep = 8;

// A gradient over the body from its bottom up to clear.
void fillRising(QPainter& p, const QRectF& bounds, double ry, const QColor& color) {
  QLinearGradient g(0, ry, 0, -ry);
  g.setColorAt(0, color);
  g.setColorAt(1, BotDrawing::withAlpha(color, 0));
  p.fillRect(bounds, g);
}

// The layers over the body's bounds, in points about its centre.
void paintLayers(QPainter& p, const BotBodyShading::Look& look, double R) {
  const double rx = 1.14 * R, ry = 0.88 * R;
  const QRectF bounds(-halfWidth * R, -halfHeight * R, 2 * halfWidth * R, 2 * halfHeight * R);
  QLinearGradient base(0.7 * rx, -0.85 * ry, -0.8 * rx, 0.9 * ry);
  base.setColorAt(0, look.top);
  base.setColorAt(1, look.bottom);
  p.fillRect(bounds, base);
  if (look.tint.alpha() > 0) fillRising(p, bounds, ry, look.tint);
  if (look.hint.alpha() > 0) fillRising(p, bounds, ry, look.hint);
  QRadialGradient shade(QPointF(0, -0.1 * ry), 1.4 * R, QPointF(0, -0.1 * ry), 0.15 * R);
  shade.setColorAt(0, Qt::transparent);
  shade.setColorAt(0.6, Qt::transparent);
  shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.14f));
  p.fillRect(bounds, shade);
  QRadialGradient light(QPointF(0.34 * rx, -0.46 * ry), 0.95 * R);
  light.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.34f));
  light.setColorAt(0.45, QColor::fromRgbF(1, 1, 1, 0.10f));
  light.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
  p.fillRect(bounds, light);
}

}  // namespace

QBrush BotBodyShading::brush(const Look& look, double R, double pixelsPerPoint) {
  const int pixelRadius = std::max(radiusStep, int(std::ceil(R * pixelsPerPoint / radiusStep)) * radiusStep);
  if (image_.isNull() || look != look_ || pixelRadius != pixelRadius_) {
    look_ = look;
    pixelRadius_ = pixelRadius;
    image_ = QImage(int(std::ceil(2 * halfWidth * pixelRadius)), int(std::ceil(2 * halfHeight * pixelRadius)),
                    QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    QPainter p(&image_);
    p.translate(halfWidth * pixelRadius, halfHeight * pixelRadius);
    paintLayers(p, look, pixelRadius);
  }
  const double pointsPerPixel = R / pixelRadius;
  QBrush brush(image_);
  brush.setTransform(QTransform::fromScale(pointsPerPixel, pointsPerPixel)
                         .translate(-halfWidth * pixelRadius, -halfHeight * pixelRadius));
  return brush;
}

#include "BotSprites.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "RecentCache.h"

namespace BotSprites {

namespace {

// Scales are rounded up to a sixteenth of a pixel a point: an image is never
// drawn larger than it was made, at most 6 % smaller at 1x and 3 % at 2x,
// and the usual pixel ratios (1, 1.25, 1.5, 2, 3...) are exact.
constexpr double scaleSteps = 16;

// Enough for the parts of a few mascots on screen, each at a few scales.
constexpr size_t capacity = 64;

// Transparent pixels around the drawing, so that resampling its edge blends
// into nothing rather than being cut.
constexpr int padding = 1;

struct Sprite {
  Key key;
  double scale;
  QRectF bounds;  // the image's extent, in points
  QImage image;
};

// One per thread: the island's mascot is drawn on the fill thread while
// other robots may be drawn on this one.
RecentCache<Sprite>& cache() {
  thread_local RecentCache<Sprite> sprites(capacity);
  return sprites;
}

Sprite make(const Key& key, double scale, const QRectF& bounds, const std::function<void(QPainter&)>& paint) {
  const QPointF origin(std::floor(bounds.left() * scale) - padding, std::floor(bounds.top() * scale) - padding);
  const QSize size(int(std::ceil(bounds.right() * scale) - origin.x()) + padding,
                   int(std::ceil(bounds.bottom() * scale) - origin.y()) + padding);
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter ip(&image);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.translate(-origin);
    ip.scale(scale, scale);
    paint(ip);
  }
  return {key, scale, QRectF(origin / scale, QSizeF(image.size()) / scale), std::move(image)};
}

}  // namespace

double pixelScale(const QPainter& p) {
  const QTransform t = p.deviceTransform();
  const double scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
  if (!(scale > 0) || !std::isfinite(scale)) return 1;
  return std::ceil(scale * scaleSteps - 1e-9) / scaleSteps;
}

void drawScaled(QPainter& p, QPointF topLeft, const QImage& image, double scale) {
  QRectF target(topLeft, QSizeF(image.size()) / scale);
  // Drawn at its own size under a mere translation, an image is copied to
  // whole pixels: up to half a pixel from where it belongs, a jump a moving
  // mascot would show. A hair's stretch sends it through the resampling,
  // which keeps its place to a fraction of a pixel.
  const QTransform t = p.deviceTransform();
  if (t.type() <= QTransform::TxScale) {
    const QRectF onDevice = t.mapRect(target);
    const QPointF corner = onDevice.topLeft();
    const bool ownSize = std::abs(onDevice.width() - image.width()) < 1e-3;
    const bool wholePixel = std::abs(corner.x() - std::round(corner.x())) < 1e-3 &&
                            std::abs(corner.y() - std::round(corner.y())) < 1e-3;
    if (ownSize && !wholePixel) target.setSize(target.size() * (1 + 1.0 / 4096));
  }
  // Resampled smoothly; the image's own edge is transparent, so the edge of
  // the rectangle it is drawn in needs no antialiasing.
  const QPainter::RenderHints hints = p.renderHints();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.drawImage(target, image);
  p.setRenderHint(QPainter::SmoothPixmapTransform, hints.testFlag(QPainter::SmoothPixmapTransform));
  p.setRenderHint(QPainter::Antialiasing, hints.testFlag(QPainter::Antialiasing));
}

void draw(QPainter& p, const Key& key, const QRectF& bounds, const std::function<void(QPainter&)>& paint) {
  const double scale = pixelScale(p);
  const Sprite& found = cache().find([&](const Sprite& s) { return s.key == key && s.scale == scale; },
                                     [&] { return make(key, scale, bounds, paint); });
  drawScaled(p, found.bounds.topLeft(), found.image, found.scale);
}

}  // namespace BotSprites

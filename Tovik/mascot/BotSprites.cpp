#include "BotSprites.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace BotSprites {

namespace {

// Scales are rounded up to a 24th of an octave (3 %): an image is never
// drawn larger than it was made, and at most 3 % smaller.
constexpr double stepsPerOctave = 24;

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

std::vector<Sprite>& cache() {
  static std::vector<Sprite> sprites;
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
  return std::exp2(std::ceil(std::log2(scale) * stepsPerOctave - 1e-9) / stepsPerOctave);
}

void drawScaled(QPainter& p, QPointF topLeft, const QImage& image, double scale) {
  const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(topLeft, QSizeF(image.size()) / scale), image);
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void draw(QPainter& p, const Key& key, const QRectF& bounds, const std::function<void(QPainter&)>& paint) {
  const double scale = pixelScale(p);
  auto& sprites = cache();
  auto found = std::find_if(sprites.begin(), sprites.end(),
                            [&](const Sprite& s) { return s.key == key && s.scale == scale; });
  if (found == sprites.end()) {
    if (sprites.size() >= capacity) sprites.erase(sprites.begin());
    sprites.push_back(make(key, scale, bounds, paint));
    found = sprites.end() - 1;
  } else {
    std::rotate(found, found + 1, sprites.end());  // the most recently used last
    found = sprites.end() - 1;
  }
  drawScaled(p, found->bounds.topLeft(), found->image, found->scale);
}

}  // namespace BotSprites

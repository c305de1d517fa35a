#include "IslandShadow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr double opacity = 0.28;
constexpr double sigma = 6;  // a 12-point blur radius

// Signed distance from a point to a rounded rectangle centred at the origin
// with half-size (hx, hy) and corner radius r.
double roundedRectDistance(double x, double y, double hx, double hy, double r) {
  const double qx = std::abs(x) - (hx - r);
  const double qy = std::abs(y) - (hy - r);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - r;
}

}  // namespace

double IslandShadow::alphaAt(double distance) {
  // A blurred edge: the share of a Gaussian beyond the distance.
  return opacity * 0.5 * std::erfc(distance / (sigma * std::sqrt(2.0)));
}

// A rounded square of side 2r + 1 (its middle row and column stretch), with
// `reach` points of shadow around it.
const IslandShadow::Template& IslandShadow::templateFor(int radius, double dpr) {
  for (const Template& t : templates_)
    if (t.radius == radius && t.dpr == dpr) return t;
  if (templates_.size() >= 32) templates_.clear();
  const int side = 2 * radius + 1 + 2 * reach;
  const int pixels = static_cast<int>(std::ceil(side * dpr));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  const double half = (2 * radius + 1) / 2.0;
  for (int py = 0; py < pixels; ++py) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
    for (int px = 0; px < pixels; ++px) {
      const double x = (px + 0.5) / dpr - side / 2.0;
      const double y = (py + 0.5) / dpr - side / 2.0;
      const int a = static_cast<int>(std::lround(255 * alphaAt(roundedRectDistance(x, y, half, half, radius))));
      line[px] = qRgba(0, 0, 0, a);
    }
  }
  templates_.push_back({radius, dpr, std::move(image)});
  return templates_.back();
}

void IslandShadow::paint(QPainter& p, double width, double height, double cornerRadius) {
  const int r = std::clamp(static_cast<int>(std::lround(cornerRadius)), 0,
                           static_cast<int>(std::floor(std::min(width, height) / 2)));
  if (width <= 2 * r || height <= 2 * r) return;
  // Device pixels a point: the device's ratio, or a cache's scale.
  const double dpr = std::abs(p.deviceTransform().m11());
  if (dpr <= 0) return;
  const QImage& image = templateFor(r, dpr).image;
  const double c = r + reach;     // a corner slice's side, points
  const double top = offset;      // the shadow's body, 4 points down
  const double bottom = offset + height;
  auto src = [dpr](double x, double y, double w, double h) { return QRectF(x * dpr, y * dpr, w * dpr, h * dpr); };
  // The middle of the body's top lies under the body itself, and above the
  // screen's edge: only the sides, the bottom and its corners show.
  p.drawImage(QRectF(-reach, top - reach, c, c), image, src(0, 0, c, c));
  p.drawImage(QRectF(width - r, top - reach, c, c), image, src(c + 1, 0, c, c));
  p.drawImage(QRectF(-reach, bottom - r, c, c), image, src(0, c + 1, c, c));
  p.drawImage(QRectF(width - r, bottom - r, c, c), image, src(c + 1, c + 1, c, c));
  p.drawImage(QRectF(-reach, top + r, c, height - 2 * r), image, src(0, c, c, 1));
  p.drawImage(QRectF(width - r, top + r, c, height - 2 * r), image, src(c + 1, c, c, 1));
  p.drawImage(QRectF(r, bottom - r, width - 2 * r, c), image, src(c, c + 1, 1, c));
}

#include "IslandShadow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double opacity = 0.28;
constexpr double sigma = 6;  // a 12-point blur radius

// Signed distance from a point to a rounded corner of radius r, the point
// (qx, qy) from the corner circle's centre, outwards positive.
double cornerDistance(double qx, double qy, double r) {
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// Signed distance from a point to a rounded rectangle centred at the origin
// with half-size (hx, hy) and corner radius r.
double roundedRectDistance(double x, double y, double hx, double hy, double r) {
  return cornerDistance(std::abs(x) - (hx - r), std::abs(y) - (hy - r), r);
}

// Alpha 0 to 255 of the shadow at a device pixel `u` pixels inwards of a
// corner's vertical edge and `v` inwards of its horizontal one, the corner
// rounded by `r` points and the body reaching on far beyond it.
int cornerAlpha(double u, double v, double r, double ratio) {
  const double rho = r * ratio;
  const double distance = cornerDistance(rho - u, rho - v, rho) / ratio;
  return static_cast<int>(std::lround(255 * IslandShadow::alphaAt(distance)));
}

// Far inside, away from any corner.
constexpr double inside = 1e6;

// An image of `columns` × `rows` device pixels, each of the alpha `alpha`
// gives for its column and row.
template <typename Alpha>
QImage sampled(int columns, int rows, Alpha alpha) {
  QImage image(std::max(columns, 1), std::max(rows, 1), QImage::Format_ARGB32_Premultiplied);
  for (int j = 0; j < image.height(); ++j) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
    for (int i = 0; i < image.width(); ++i) line[i] = qRgba(0, 0, 0, alpha(i, j));
  }
  return image;
}

// How far the pieces reach, in device pixels: beyond the body (`reach`),
// below its top (`offset`), and the corners' pieces into it, which cover
// what the body's own rounded corner leaves uncovered, also where its radius
// is cut down to the body's size or is still on its way to a whole point.
struct Extents {
  int reach, offset, inset, top;
  Extents(int radius, double ratio)
      : reach(static_cast<int>(std::lround(IslandShadow::reach * ratio))),
        offset(static_cast<int>(std::lround(IslandShadow::offset * ratio))),
        inset(static_cast<int>(std::ceil((radius + 1) * ratio)) + 2),
        top(offset + static_cast<int>(std::ceil(radius * ratio))) {}
};

int wholeRadius(double cornerRadius, double width, double height) {
  const int largest = static_cast<int>(std::floor(std::min(width, height) / 2));
  return std::clamp(static_cast<int>(std::lround(cornerRadius)), 0, largest);
}

}  // namespace

double IslandShadow::alphaAt(double distance) {
  // A blurred edge: the share of a Gaussian beyond the distance.
  return opacity * 0.5 * std::erfc(distance / (sigma * std::sqrt(2.0)));
}

// A rounded square of side 2r + 1 (its middle row and column stretch), with
// `reach` points of shadow around it.
const IslandShadow::Template& IslandShadow::templateFor(int radius, double dpr) {
  auto make = [&] {
    const int side = 2 * radius + 1 + 2 * reach;
    const int pixels = static_cast<int>(std::ceil(side * dpr));
    const double half = (2 * radius + 1) / 2.0;
    auto at = [&](int pixel) { return (pixel + 0.5) / dpr - side / 2.0; };
    return Template{radius, dpr, sampled(pixels, pixels, [&](int i, int j) {
                      const double distance = roundedRectDistance(at(i), at(j), half, half, radius);
                      return static_cast<int>(std::lround(255 * alphaAt(distance)));
                    })};
  };
  return templates_.find([&](const Template& t) { return t.radius == radius && t.dpr == dpr; }, make);
}

void IslandShadow::paint(QPainter& p, double width, double height, double cornerRadius) {
  const int r = wholeRadius(cornerRadius, width, height);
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

// Each corner's piece sampled with the corner at a whole pixel: the top ones
// from the body's top down to where its sides run straight, the bottom ones
// from `inset` above the body's bottom to the shadow's end.
const IslandShadow::Corners& IslandShadow::cornersFor(int radius, double ratio) {
  auto make = [&] {
    const Extents e(radius, ratio);
    const int outer = e.reach + 1;
    const int inner = e.reach + e.inset;
    const int low = e.inset + e.offset + e.reach;
    auto alpha = [&](double u, double v) { return cornerAlpha(u, v, radius, ratio); };
    auto belowTop = [&](int j) { return j + 0.5 - e.offset; };
    auto aboveBottom = [&](int j) { return e.offset + e.inset - j - 0.5; };
    return Corners{radius, ratio,
                   sampled(outer, e.top, [&](int i, int j) { return alpha(i + 0.5 - e.reach, belowTop(j)); }),
                   sampled(outer, e.top, [&](int i, int j) { return alpha(0.5 - i, belowTop(j)); }),
                   sampled(inner, low, [&](int i, int j) { return alpha(i + 0.5 - e.reach, aboveBottom(j)); }),
                   sampled(inner, low, [&](int i, int j) { return alpha(e.inset - i - 0.5, aboveBottom(j)); })};
  };
  return corners_.find([&](const Corners& c) { return c.radius == radius && c.ratio == ratio; }, make);
}

const IslandShadow::Edges& IslandShadow::edgesFor(double ratio, int length) {
  return edges_.find([&](const Edges& e) { return e.ratio == ratio && e.length >= length; },
                     [&] {
                       const Extents e(0, ratio);
                       // Grown in steps, so that a springing body makes few.
                       const int made = (length / 512 + 1) * 512;
                       auto across = [&](double u) { return cornerAlpha(u, inside, 0, ratio); };
                       std::vector<int> side(e.reach + 1), below(e.offset + e.reach + 1);
                       for (int i = 0; i <= e.reach; ++i) side[i] = across(i + 0.5 - e.reach);
                       for (size_t j = 0; j < below.size(); ++j) below[j] = across(e.offset + 0.5 - int(j));
                       return Edges{ratio, made, sampled(e.reach + 1, made, [&](int i, int) { return side[i]; }),
                                    sampled(e.reach + 1, made, [&](int i, int) { return side[e.reach - i]; }),
                                    sampled(made, int(below.size()), [&](int, int j) { return below[j]; })};
                     });
}

bool IslandShadow::fitsPieces(QSize size, double cornerRadius, double ratio) {
  const Extents e(wholeRadius(cornerRadius, size.width() / ratio, size.height() / ratio), ratio);
  return size.height() >= e.top + e.inset && size.width() >= 2 * e.inset;
}

void IslandShadow::paintOnDevicePixels(QPainter& p, QPoint at, QSize size, double cornerRadius, double ratio) {
  const int r = wholeRadius(cornerRadius, size.width() / ratio, size.height() / ratio);
  const Extents e(r, ratio);
  const Corners& corners = cornersFor(r, ratio);
  const int w = size.width();
  const int h = size.height();
  const int side = h - e.inset - e.top;
  const Edges& edges = edgesFor(ratio, std::max(side, w - 2 * e.inset));
  const int left = at.x() - e.reach;
  const int right = at.x() + w - 1;
  const int low = at.y() + h - e.inset;
  p.drawImage(QPoint(left, at.y()), corners.topLeft);
  p.drawImage(QPoint(right, at.y()), corners.topRight);
  p.drawImage(QPoint(left, at.y() + e.top), edges.left, QRect(0, 0, e.reach + 1, side));
  p.drawImage(QPoint(right, at.y() + e.top), edges.right, QRect(0, 0, e.reach + 1, side));
  p.drawImage(QPoint(left, low), corners.bottomLeft);
  p.drawImage(QPoint(at.x() + w - e.inset, low), corners.bottomRight);
  p.drawImage(QPoint(at.x() + e.inset, at.y() + h - 1), edges.bottom,
              QRect(0, 0, w - 2 * e.inset, edges.bottom.height()));
}

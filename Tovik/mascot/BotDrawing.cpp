#include "BotDrawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "BotSprites.h"
#include "RecentCache.h"

namespace BotDrawing {

namespace {

constexpr double degree = std::numbers::pi / 180;

// Glyph outlines are made once at this size and scaled.
constexpr double glyphBaseSize = 64;

const QPainterPath& glyphPath(const QString& text, GlyphWeight weight) {
  // Each thread keeps its own, as the caches below: the island's mascot is
  // drawn on the fill thread while other robots may be drawn on this one.
  thread_local std::map<std::pair<QString, GlyphWeight>, QPainterPath> cache;
  auto key = std::make_pair(text, weight);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  QFont font;  // the application's default sans face
  font.setPixelSize(int(glyphBaseSize));
  font.setWeight(weight == GlyphWeight::heaviest ? QFont::Black : QFont::Bold);
  QPainterPath path;
  path.addText(0, 0, font, text);
  // Centred on the glyph's line box horizontally and its ink vertically.
  const QFontMetricsF metrics(font);
  const QRectF ink = path.boundingRect();
  path.translate(-metrics.horizontalAdvance(text) / 2, -(ink.top() + ink.bottom()) / 2);
  return cache.emplace(key, path).first->second;
}

// One pass of a box blur along rows (step 1) or columns, in place.
void boxBlurPass(QImage& image, int radius, bool rows) {
  const int w = image.width(), h = image.height();
  const int lines = rows ? h : w, length = rows ? w : h;
  std::vector<std::array<int, 4>> line(static_cast<size_t>(length));
  const int window = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    auto pixel = [&](int i) -> QRgb* {
      return rows ? reinterpret_cast<QRgb*>(image.scanLine(l)) + i : reinterpret_cast<QRgb*>(image.scanLine(i)) + l;
    };
    for (int i = 0; i < length; ++i) {
      const QRgb c = *pixel(i);
      line[size_t(i)] = {qAlpha(c), qRed(c), qGreen(c), qBlue(c)};
    }
    std::array<int, 4> sum{};
    for (int i = -radius; i <= radius; ++i)
      if (i >= 0 && i < length)
        for (int k = 0; k < 4; ++k) sum[size_t(k)] += line[size_t(i)][size_t(k)];
    for (int i = 0; i < length; ++i) {
      *pixel(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
      const int out = i - radius, in = i + radius + 1;
      for (int k = 0; k < 4; ++k) {
        if (out >= 0) sum[size_t(k)] -= line[size_t(out)][size_t(k)];
        if (in < length) sum[size_t(k)] += line[size_t(in)][size_t(k)];
      }
    }
  }
}

}  // namespace

QPainterPath starShape(double outer, double inner) {
  QPainterPath path;
  for (int k = 0; k < 10; ++k) {
    const double a = (-90 + 36 * k) * degree;
    const double r = k % 2 == 0 ? outer : inner;
    const QPointF point(r * std::cos(a), r * std::sin(a));
    if (k == 0) path.moveTo(point);
    else path.lineTo(point);
  }
  path.closeSubpath();
  return path;
}

QPainterPath heartShape(double n) {
  QPainterPath path;
  path.moveTo(0, 0.38 * n);
  path.cubicTo(-1.05 * n, -0.15 * n, -0.5 * n, -0.95 * n, 0, -0.38 * n);
  path.cubicTo(0.5 * n, -0.95 * n, 1.05 * n, -0.15 * n, 0, 0.38 * n);
  path.closeSubpath();
  return path;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
  const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
  QPainterPath path;
  path.addRoundedRect(rect, r, r);
  return path;
}

QPainterPath segment(QPointF from, QPointF to) {
  QPainterPath path;
  path.moveTo(from);
  path.lineTo(to);
  return path;
}

QPainterPath arc(QPointF centre, double radius, double fromDegrees, double toDegrees) {
  // Qt counts angles counter-clockwise on screen.
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  QPainterPath path;
  path.arcMoveTo(box, -fromDegrees);
  path.arcTo(box, -fromDegrees, -(toDegrees - fromDegrees));
  return path;
}

std::array<double, 3> components(const QColor& color) {
  if (!color.isValid()) return {1, 1, 1};
  const QColor rgb = color.toRgb();
  return {rgb.redF(), rgb.greenF(), rgb.blueF()};
}

QColor fromComponents(const std::array<double, 3>& c, double alpha) {
  auto clamp = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
  return QColor::fromRgbF(clamp(c[0]), clamp(c[1]), clamp(c[2]), clamp(alpha));
}

QColor lightened(const QColor& color, double amount) {
  auto c = components(color);
  for (double& v : c) v += (1 - v) * amount;
  return fromComponents(c);
}

QColor scaled(const QColor& color, double factor) {
  auto c = components(color);
  for (double& v : c) v *= factor;
  return fromComponents(c);
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
  return color;
}

void stroke(QPainter& p, const QPainterPath& path, const QBrush& brush, double width, Qt::PenCapStyle cap) {
  QPen pen(brush, width, Qt::SolidLine, cap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  p.strokePath(path, pen);
}

void strokeRound(QPainter& p, const QPainterPath& path, const QBrush& brush, double width) {
  stroke(p, path, brush, width, Qt::RoundCap);
}

void strokeRoundKept(QPainter& p, const BotSprites::Key& key, const std::function<QPainterPath()>& path,
                     const QBrush& brush, double width) {
  struct Outline {
    BotSprites::Key key;
    double scale, width;
    QPainterPath area;
  };
  thread_local RecentCache<Outline> cache(32);
  const double scale = BotSprites::pixelScale(p);
  const Outline& found = cache.find(
      [&](const Outline& o) { return o.key == key && o.scale == scale && o.width == width; },
      [&]() -> Outline {
        // The painter's own stroker keeps curves within a quarter of a pixel.
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setMiterLimit(10);
        stroker.setCurveThreshold(0.25 / scale);
        const QTransform fine = QTransform::fromScale(2 * scale, 2 * scale);
        QPainterPath area;
        area.setFillRule(Qt::WindingFill);
        for (const QPolygonF& polygon : stroker.createStroke(path()).toFillPolygons(fine))
          area.addPolygon(fine.inverted().map(polygon));
        return {key, scale, width, std::move(area)};
      });
  p.fillPath(found.area, brush);
}

void paintPiece(QPainter& p, const QPainterPath& path, std::initializer_list<QRgb> colours, double R) {
  const QRectF box = path.boundingRect();
  QLinearGradient fill(box.topRight(), box.bottomLeft());
  const double step = 1.0 / double(std::max<size_t>(colours.size() - 1, 1));
  double at = 0;
  for (QRgb c : colours) {
    fill.setColorAt(std::min(at, 1.0), QColor::fromRgb(c));
    at += step;
  }
  p.fillPath(path, fill);
  stroke(p, path, QColor::fromRgbF(0, 0, 0, 0.12f), outlineWidth(R));
  // Filling the path itself keeps the sheen inside it.
  QRadialGradient sheen(QPointF(box.center().x() + 0.2 * box.width(), box.top()),
                        0.8 * std::max(box.width(), box.height()));
  sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.16f));
  sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
  p.fillPath(path, sheen);
}

void drawCentredGlyph(QPainter& p, const QString& text, double size, const QColor& color, GlyphWeight weight,
                      QPointF centre) {
  if (size <= 0) return;
  p.save();
  p.translate(centre);
  p.scale(size / glyphBaseSize, size / glyphBaseSize);
  p.fillPath(glyphPath(text, weight), color);
  p.restore();
}

void boxBlur(QImage& image, int pixels) {
  boxBlurPass(image, pixels, true);
  boxBlurPass(image, pixels, false);
}

double outlineWidth(double R) { return std::max(0.012 * R, 0.35); }

void dropShadow(QPainter& p, const QPainterPath& path, double opacity, double R) {
  const QPainterPath shadow = path.translated(-0.018 * R, 0.045 * R);
  const QColor shade = QColor::fromRgbF(0, 0, 0, float(opacity));
  if (R > smallMascotR) fillBlurred(p, shadow, shade, 0.035 * R);
  else p.fillPath(shadow, shade);
}

void shadowOnBody(QPainter& p, const QPainterPath& path, const QPainterPath& body, double opacity, double R) {
  p.save();
  p.setClipPath(body, Qt::IntersectClip);
  dropShadow(p, path, opacity, R);
  p.restore();
}

void shadowOnBody(QPainter& p, BotSprites::Key key, const QPainterPath& shape, double y, const QPainterPath& body,
                  double opacity, double R) {
  const double step = 1 / (3 * BotSprites::pixelScale(p));
  key.variant.back() = int(std::lround(y / step));
  const QPainterPath placed = shape.translated(0, key.variant.back() * step);
  // The shadow's offset and twice its blur on every side.
  const QRectF bounds = placed.boundingRect().adjusted(-0.09 * R, -0.07 * R, 0.07 * R, 0.115 * R);
  BotSprites::draw(p, key, bounds, [&](QPainter& ip) { shadowOnBody(ip, placed, body, opacity, R); });
}

void fillBlurred(QPainter& p, const QPainterPath& path, const QColor& color, double radius) {
  fillBlurred(p, path, QBrush(color), radius);
}

void fillBlurred(QPainter& p, const QPainterPath& path, const QBrush& brush, double radius) {
  const double scale = BotSprites::pixelScale(p);
  if (radius <= 0) {
    p.fillPath(path, brush);
    return;
  }
  const QRectF shape = path.boundingRect();
  const QRectF bounds = shape.adjusted(-radius * 2, -radius * 2, radius * 2, radius * 2);
  // The same shape recurs every frame (only moved), so its blurred image is
  // kept; a few entries cover the shadows of every mascot on screen. The
  // shape is compared whole: mirrored shapes share their box but not their
  // shadow. The scale is the rounded one, so that a breathing or dancing
  // mascot reuses the image: resampling a blur changes nothing to the eye.
  struct Blurred {
    QPainterPath shape;  // moved to the origin
    double radius, scale;
    QBrush brush;
    QImage image;
  };
  thread_local RecentCache<Blurred> cache(16);
  const QPainterPath placed = path.translated(-shape.topLeft());
  auto same = [&](const Blurred& b) {
    return b.radius == radius && b.scale == scale && b.brush == brush && b.shape == placed;
  };
  const Blurred& found = cache.find(same, [&]() -> Blurred {
    const int pixels = std::max(1, int(std::lround(radius * scale)));
    const QSize size(std::max(1, int(std::ceil(bounds.width() * scale))),
                     std::max(1, int(std::ceil(bounds.height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter ip(&image);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.scale(scale, scale);
      ip.translate(-bounds.topLeft());
      ip.fillPath(path, brush);
    }
    boxBlur(image, pixels);
    return {placed, radius, scale, brush, std::move(image)};
  });
  BotSprites::drawScaled(p, bounds.topLeft(), found.image, scale);
}

// Each corner starts 1.28 radii from its vertex (a circular arc would start
// at one radius) and bends with control points close to the vertex, so the
// curvature rises gradually instead of jumping at the tangent point. When the
// run is limited by the side (a capsule), the corner is the circular one.
QPainterPath continuousRect(const QRectF& r, double radius) {
  QPainterPath path;
  if (r.width() <= 0 || r.height() <= 0) return path;
  const double half = std::min(r.width(), r.height()) / 2;
  radius = std::clamp(radius, 0.0, half);
  if (radius <= 0) {
    path.addRect(r);
    return path;
  }
  const double run = std::min(radius * 1.28, half);
  // Distance of the control points from the vertex, as a share of the run:
  // 0.4477 is the circular arc's; a longer run pulls them closer.
  const double circle = 1 - 0.5523;
  const double k = run >= half && radius * 1.28 > half ? circle : 0.24;
  const double c = run * k;
  const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  path.moveTo(l + run, t);
  path.lineTo(rt - run, t);
  path.cubicTo(rt - c, t, rt, t + c, rt, t + run);
  path.lineTo(rt, b - run);
  path.cubicTo(rt, b - c, rt - c, b, rt - run, b);
  path.lineTo(l + run, b);
  path.cubicTo(l + c, b, l, b - c, l, b - run);
  path.lineTo(l, t + run);
  path.cubicTo(l, t + c, l + c, t, l + run, t);
  path.closeSubpath();
  return path;
}

QFont uiFont(double points, QFont::Weight weight) {
  QFont f;
  // Island sizes are logical pixels; at the desktop's standard 96 dots per
  // inch a point of type is 4/3 of one, and a larger desktop text scale
  // grows the text with it.
  f.setPointSizeF(points * 72.0 / 96.0);
  f.setWeight(weight);
  return f;
}

}  // namespace BotDrawing

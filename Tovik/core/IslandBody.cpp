#include "IslandBody.h"

#include <QPainter>
#include <array>
#include <cmath>

#include "DevicePixels.h"

namespace {

// Control point distance of a cubic quarter circle, as the outline's.
constexpr double k = 0.5522847498;

// A run of whole device pixels and the share of each that a covered
// interval covers.
struct Run {
  int from, to;
  double cover;
};

// The runs that cover [a, b): a partly covered pixel at either end, whole
// ones between.
int coverRuns(double a, double b, std::array<Run, 3>& out) {
  if (b <= a) return 0;
  const int first = static_cast<int>(std::floor(a));
  const int end = static_cast<int>(std::ceil(b));
  if (end - first == 1) {
    out[0] = {first, end, b - a};
    return 1;
  }
  const int inA = static_cast<int>(std::ceil(a));
  const int inB = static_cast<int>(std::floor(b));
  int n = 0;
  if (inA > a) out[n++] = {first, inA, inA - a};
  if (inB > inA) out[n++] = {inA, inB, 1};
  if (b > inB) out[n++] = {inB, end, b - inB};
  return n;
}

// Fills a rectangle of device pixels black: whole pixels as one plain fill,
// the pixels its edges cut at their share of cover, as antialiasing would.
// A column of cut pixels is a copy of `column` (black, at least as tall) at
// that share of opacity: a fill of it costs many times more, row by row.
void fillCovered(QPainter& p, const QImage& column, double left, double top, double right, double bottom) {
  std::array<Run, 3> across{}, down{};
  const int columns = coverRuns(left, right, across);
  const int rows = coverRuns(top, bottom, down);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const QRect pixels(across[i].from, down[j].from, across[i].to - across[i].from, down[j].to - down[j].from);
      const double cover = across[i].cover * down[j].cover;
      if (cover >= 1) {
        p.fillRect(pixels, Qt::black);
      } else if (across[i].cover < 1 && down[j].cover >= 1) {
        const double opacity = p.opacity();
        p.setOpacity(opacity * cover);
        p.drawImage(pixels.topLeft(), column, QRect(0, 0, 1, pixels.height()));
        p.setOpacity(opacity);
      } else {
        p.fillRect(pixels, QColor(0, 0, 0, static_cast<int>(std::lround(255 * cover))));
      }
    }
}

// The outline on device pixels: its frame's edges (left, right, top, bottom)
// where they fall, the ears' and corners' radii in device pixels, and the
// rows and columns of whole pixels that part the curved pieces from the
// straight ones. Each curved piece is the outline within a box of whole
// pixels, so the pieces meet without a seam.
struct DeviceOutline {
  double left, right, top, bottom, ear, corner;
  int earsEnd, cornersStart;     // rows
  int innerLeft, innerRight;     // the first and past-the-last whole column of the body
  int cornerLeft, cornerRight;   // the columns that end and start the bottom corners' boxes

  DeviceOutline(const IslandShape& shape, QPointF at, double ratio) {
    const double w = shape.width;
    const double h = shape.height;
    // Cut down as the outline cuts them.
    const double r = std::max(std::min({shape.cornerRadius, w / 2, h / 2}), 0.0);
    const double e = std::max(std::min(shape.earRadius, h - r), 0.0);
    left = at.x();
    right = at.x() + w * ratio;
    top = at.y();
    bottom = at.y() + h * ratio;
    ear = e * ratio;
    corner = r * ratio;
    earsEnd = static_cast<int>(std::ceil(top + ear));
    cornersStart = static_cast<int>(std::floor(bottom - corner));
    innerLeft = static_cast<int>(std::ceil(left));
    innerRight = static_cast<int>(std::floor(right));
    cornerLeft = static_cast<int>(std::ceil(left + corner));
    cornerRight = static_cast<int>(std::floor(right - corner));
  }

  // The boxes neither overlap nor cross: a body some pixels larger than its
  // ears and corners.
  bool fits() const { return earsEnd <= cornersStart && cornerLeft <= cornerRight && innerLeft <= innerRight; }

  // The four curved pieces, each filled by itself: a fill's cost follows the
  // rows its path spans, and all four span the whole body.
  void fillCurves(QPainter& p, QPainterPath& path) const {
    const double e = ear;
    const double c = corner;
    auto fill = [&] {
      path.closeSubpath();
      p.fillPath(path, Qt::black);
      path.clear();
    };
    path.clear();
    path.moveTo(left - e, top);  // left ear
    path.lineTo(innerLeft, top);
    path.lineTo(innerLeft, earsEnd);
    path.lineTo(left, earsEnd);
    path.lineTo(left, top + e);
    path.cubicTo(left, top + e - k * e, left + k * e - e, top, left - e, top);
    fill();
    path.moveTo(right + e, top);  // right ear
    path.cubicTo(right + e - k * e, top, right, top + e - k * e, right, top + e);
    path.lineTo(right, earsEnd);
    path.lineTo(innerRight, earsEnd);
    path.lineTo(innerRight, top);
    fill();
    path.moveTo(right, cornersStart);  // bottom right corner
    path.lineTo(right, bottom - c);
    path.cubicTo(right, bottom - c + k * c, right - c + k * c, bottom, right - c, bottom);
    path.lineTo(cornerRight, bottom);
    path.lineTo(cornerRight, cornersStart);
    fill();
    path.moveTo(cornerLeft, cornersStart);  // bottom left corner
    path.lineTo(cornerLeft, bottom);
    path.lineTo(left + c, bottom);
    path.cubicTo(left + c - k * c, bottom, left, bottom - c + k * c, left, bottom - c);
    path.lineTo(left, cornersStart);
    fill();
  }

  // Between the ears, the sides, and between the bottom corners.
  void straights(QPainter& p, const QImage& column) const {
    fillCovered(p, column, innerLeft, top, innerRight, earsEnd);
    fillCovered(p, column, left, earsEnd, right, cornersStart);
    fillCovered(p, column, cornerLeft, cornersStart, cornerRight, bottom);
  }
};

}  // namespace

void IslandBody::paint(QPainter& p, const IslandShape& shape, bool shadowed) {
  if (shape.width <= 0 || shape.height <= 0) return;
  auto draw = [&](QPainter& painter) {
    if (!paintPieces(painter, shape, shadowed)) paintWhole(painter, shape, shadowed);
  };
  if (!(shape == lastShape_ && shadowed == lastShadowed_)) {
    lastShape_ = shape;
    lastShadowed_ = shadowed;
    keptKey_.clear();
    return draw(p);
  }
  // The same shape a second time: it rests, and its copy costs less than
  // drawing it again.
  if (keptKey_.isEmpty()) {
    keptKey_ = shadowed ? QStringLiteral("shadowed") : QStringLiteral("plain");
    for (double v : {shape.width, shape.height, shape.cornerRadius, shape.earRadius})
      keptKey_ += ' ' + QString::number(v, 'g', 17);
    keptArea_ = shape.path().boundingRect();
    if (shadowed) keptArea_ |= IslandShadow::bounds(shape.width, shape.height);
  }
  kept_.paint(p, keptArea_, keptKey_, draw);
}

void IslandBody::paintWhole(QPainter& p, const IslandShape& shape, bool shadowed) {
  shape.buildPath(path_);
  if (path_.isEmpty()) return;
  if (shadowed) shadow_.paint(p, shape.width, shape.height, shape.cornerRadius);
  p.fillPath(path_, Qt::black);
}

bool IslandBody::paintPieces(QPainter& p, const IslandShape& shape, bool shadowed) {
  const auto ratio = p.device() ? plainPixelRatio(p.deviceTransform()) : std::nullopt;
  if (!ratio || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !p.testRenderHint(QPainter::Antialiasing))
    return false;
  const QPointF at = p.deviceTransform().map(QPointF(0, 0));
  const DeviceOutline outline(shape, at, *ratio);
  // The shadow on whole pixels: half a pixel's move of a 12-point blur
  // changes it by less than a level or two of alpha.
  const QPoint whole(static_cast<int>(std::lround(outline.left)), static_cast<int>(std::lround(outline.top)));
  const QSize size(static_cast<int>(std::lround(outline.right)) - whole.x(),
                   static_cast<int>(std::lround(outline.bottom)) - whole.y());
  if (!outline.fits() || (shadowed && !IslandShadow::fitsPieces(size, shape.cornerRadius, *ratio))) return false;
  p.save();
  useDevicePixels(p);
  if (shadowed) shadow_.paintOnDevicePixels(p, whole, size, shape.cornerRadius, *ratio);
  outline.fillCurves(p, path_);
  // Whole pixels need no antialiasing, and take the plain fills without it.
  p.setRenderHint(QPainter::Antialiasing, false);
  const int rows = outline.cornersStart - outline.earsEnd;
  if (column_.height() < rows) {
    column_ = QImage(1, (rows / 512 + 1) * 512, QImage::Format_ARGB32_Premultiplied);
    column_.fill(Qt::black);
  }
  outline.straights(p, column_);
  p.restore();
  return true;
}

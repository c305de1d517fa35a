#pragma once
// Smooth (bilinear) scaling of a premultiplied picture that is only moved and
// scaled, as the island's pages and mascot are while they come and go. The
// raster engine's own smooth transform fetches every pixel through its
// general transformed path; resampling in two straight passes into a scratch
// image and copying that unscaled takes under half its processor time.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <cmath>

class QPainter;

namespace SmoothScale {
// How the picture is sampled: bilinear, or each destination pixel from the
// source pixel nearest its centre, which is only copied, several times
// cheaper, and off by half a device pixel at most: for a picture moving too
// fast for that to be seen.
enum class Filter { smooth, nearest };

// The cheaper sampling wherever the eye cannot tell it: for a picture drawn
// at `opacity`, `deviceSide` device pixels on its longer side, scaling about
// its centre by `scalePerSecond` (its size's share a second): nearest while
// it is faint, or while its edges move half a pixel or more from one frame
// to the next at 60 a second.
inline Filter cheapestUnseen(double scalePerSecond, double deviceSide, double opacity) {
  constexpr double framesPerSecond = 60, faint = 0.25;
  const double edgeSpeed = scalePerSecond * deviceSide / 2;
  return opacity < faint || std::abs(edgeSpeed) >= framesPerSecond / 2 ? Filter::nearest : Filter::smooth;
}

// Draws `image` stretched over `target` (the painter's logical coordinates)
// at the painter's opacity, transparent beyond the image's edges. Where the
// painter's transform turns or shears, or the image is not premultiplied
// ARGB32, the raster engine's smooth drawing does it instead.
void drawImage(QPainter& painter, const QRectF& target, const QImage& image, Filter filter = Filter::smooth);

// Same, onto `deviceTarget` in the painter's device pixels.
void drawOnDevice(QPainter& painter, const QRectF& deviceTarget, const QImage& image, Filter filter = Filter::smooth);

// Fills `dest` with `source` scaled by `scale` (destination pixels a source
// pixel) with the source's top-left corner at `offset` in `dest`'s pixels.
// Both premultiplied ARGB32; outside the source is transparent.
void resample(const QImage& source, QImage& dest, QPointF scale, QPointF offset, Filter filter = Filter::smooth);
}  // namespace SmoothScale

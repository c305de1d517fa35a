#pragma once
// The soft shadow under the open island: black at 0.28, blurred by about 12
// points, 4 points down. Drawn from small pre-blurred images made once per
// corner radius and pixel density, so a frame costs a few copies whatever the
// island's size.

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSize>

#include "RecentCache.h"

class QPainter;

class IslandShadow {
 public:
  static constexpr double offset = 4;
  static constexpr int reach = 16;  // points the shadow reaches beyond the body

  // Under a body of this size at the painter's origin (its top-left),
  // through any transform: nine slices of one image, stretched.
  void paint(QPainter& painter, double width, double height, double cornerRadius);
  // The same with the painter drawing on device pixels (`useDevicePixels`),
  // `ratio` of them a point: the body's top-left on device pixel `at`, `size`
  // device pixels large, and large enough for the pieces (`fitsPieces`).
  // Only where the body does not cover it, each piece copied unscaled.
  void paintOnDevicePixels(QPainter& painter, QPoint at, QSize size, double cornerRadius, double ratio);
  static bool fitsPieces(QSize size, double cornerRadius, double ratio);
  // All that `paint` may touch.
  static QRectF bounds(double width, double height) {
    return {-double(reach), offset - reach, width + 2 * reach, height + 2 * reach};
  }

  // The shadow's alpha (0 to 1) at a distance from the body's edge (points,
  // negative inside).
  static double alphaAt(double distance);

 private:
  struct Template {
    int radius;
    double dpr;
    QImage image;
  };
  const Template& templateFor(int radius, double dpr);

  // On device pixels: a body corner's quarter of the shadow for each corner,
  // and the straight edges' runs, long enough for the body.
  struct Corners {
    int radius;
    double ratio;
    QImage topLeft, topRight, bottomLeft, bottomRight;
  };
  struct Edges {
    double ratio;
    int length;
    QImage left, right, bottom;
  };
  const Corners& cornersFor(int radius, double ratio);
  const Edges& edgesFor(double ratio, int length);

  RecentCache<Template> templates_{32};
  RecentCache<Corners> corners_{32};
  RecentCache<Edges> edges_{2};
};

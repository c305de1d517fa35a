#pragma once
// The soft shadow under the open island: black at 0.28, blurred by about 12
// points, 4 points down. Drawn from a small pre-blurred image in nine slices,
// so a frame costs a few blits whatever the island's size; one image per
// corner radius and pixel density, made once.

#include <QImage>
#include <QRectF>
#include <vector>

class QPainter;

class IslandShadow {
 public:
  static constexpr double offset = 4;
  static constexpr int reach = 16;  // points the shadow reaches beyond the body

  // Under a body of this size at the painter's origin (its top-left).
  void paint(QPainter& painter, double width, double height, double cornerRadius);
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

  std::vector<Template> templates_;
};

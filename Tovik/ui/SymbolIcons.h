#pragma once
// The app's own small icons, drawn with QPainter in place of a system symbol
// set and named like the symbols the island asks for ("house.fill",
// "gearshape", "speaker.wave.2" …). Each is built once, on a 24-point grid,
// and scaled to the box it is drawn in.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <vector>
#include <QPainterPath>
#include <QRectF>
#include <QStringView>
#include <initializer_list>

class QPainter;

class Symbol {
 public:
  // Centred in `box`, as large as its shorter side. Each size and colour is
  // drawn once into an image and blitted afterwards.
  void draw(QPainter& painter, const QRectF& box, const QColor& color) const;
  // Draws the paths themselves, without the image cache.
  void drawPaths(QPainter& painter, const QRectF& box, const QColor& color) const;

  QPainterPath fill;    // filled
  QPainterPath stroke;  // outlined with round caps
  double strokeWidth = 1.8;

 private:
  struct Rendering {
    int pixels;  // side in device pixels
    QRgb color;
    QImage image;
  };
  mutable std::vector<Rendering> cache_;
};

// Building blocks of the icons, on their 24-point grid.
namespace SymbolPaths {
// An open path through the points.
QPainterPath line(std::initializer_list<QPointF> points);
// The same path, closed.
QPainterPath polygon(std::initializer_list<QPointF> points);
}  // namespace SymbolPaths

namespace SymbolIcons {
// The icon of that name; a name without an icon gives an empty one that
// draws nothing. The result lives as long as the process.
const Symbol& named(QStringView name);
// The icon of that name in a colour, for widgets; drawn at every size asked.
QIcon icon(QStringView name, const QColor& color);
// Side of the icon's box for a text size in points, as a symbol beside
// text of that size would stand.
inline double boxForPointSize(double points) { return points * 1.2; }
// The icon of that name at a text size, centred on `centre`.
void drawCentred(QPainter& painter, QStringView name, QPointF centre, double points, const QColor& color);
}  // namespace SymbolIcons

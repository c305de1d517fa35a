/*
 * Draws the battery, power and headphone icons as vector paths and enters them in the icon table
 * by name. A Symbol holds a filled path, a stroked path and a stroke width; battery(), overEar()
 * and buds() build the families that add() varies and registers.
 */
#include "DeviceSymbols.h"

#include <QTransform>

namespace {

using SymbolPaths::line;
using SymbolPaths::polygon;

QPainterPath bolt(double scale, QPointF at) {
  QPainterPath p = polygon({{13.5, 2}, {5, 13.5}, {11, 13.5}, {10, 22}, {19, 10}, {13, 10}});
  // Points are scaled first and moved afterwards, although translate() is written first. With
  // scale 0.55 and at (5.5, 5.5), the point (13.5, 2) lands on (12.925, 6.6).
  return QTransform().translate(at.x(), at.y()).scale(scale, scale).map(p);
}

// A battery body with its terminal, filled to `level` of 0 to 1.
Symbol battery(double level) {
  Symbol s;
  s.stroke.addRoundedRect(QRectF(2, 7, 18, 10), 2.5, 2.5);
  s.fill.addRoundedRect(QRectF(21, 10, 1.8, 4), 0.8, 0.8);
  // The full bar is 14 wide, from 4 to 18 inside the body's 2 to 20; level 0.5 gives 7. At 0 no
  // bar is added.
  if (level > 0) s.fill.addRoundedRect(QRectF(4, 9, 14 * level, 6), 1, 1);
  s.strokeWidth = 1.5;
  return s;
}

// An over-ear headphone: the band and two cups.
Symbol overEar(double cupWidth) {
  Symbol s;
  QPainterPath band;
  band.moveTo(4, 15);
  band.cubicTo(4, 4, 20, 4, 20, 15);
  s.stroke = band;
  s.fill.addRoundedRect(QRectF(3, 13, cupWidth, 8), 1.6, 1.6);
  // Mirrors the left cup about x = 12: width 4 gives 3 to 7 and 17 to 21.
  s.fill.addRoundedRect(QRectF(21 - cupWidth, 13, cupWidth, 8), 1.6, 1.6);
  s.strokeWidth = 2;
  return s;
}

// Two in-ear buds; `tips` adds the silicone tips of the pro kind.
Symbol buds(bool tips) {
  Symbol s;
  for (const double x : {7.0, 17.0}) {
    s.fill.addEllipse(QPointF(x, 8), 3.4, 3.4);
    // Stems shift 1.8 towards the middle, to 8.8 and 15.2, while tips shift 2.6 outwards, to 4.4
    // and 19.6.
    s.stroke.addPath(line({{x + (x < 12 ? 1.8 : -1.8), 9}, {x + (x < 12 ? 1.8 : -1.8), tips ? 17.5 : 21}}));
    if (tips) s.fill.addEllipse(QPointF(x + (x < 12 ? -2.6 : 2.6), 9.5), 1.6, 1.6);
  }
  s.strokeWidth = 2.2;
  return s;
}

}  // namespace

void DeviceSymbols::add(QHash<QString, Symbol>& icons) {
  for (const int level : {0, 25, 50, 75, 100}) icons.insert(QStringLiteral("battery.%1").arg(level), battery(level / 100.0));
  {
    Symbol s = battery(1);
    // The full level bar would swallow the bolt, as both are filled. The fill is therefore
    // emptied, and the terminal, lost with it, is drawn again.
    s.fill = QPainterPath();
    s.fill.addRoundedRect(QRectF(21, 10, 1.8, 4), 0.8, 0.8);
    s.fill.addPath(bolt(0.55, {5.5, 5.5}));
    icons.insert(QStringLiteral("battery.100.bolt"), s);
  }
  {
    Symbol s;
    s.fill = bolt(1, {0, 0});
    icons.insert(QStringLiteral("bolt.fill"), s);
  }
  {
    Symbol s;
    s.fill.addRoundedRect(QRectF(6, 8, 12, 8), 2, 2);
    s.stroke.addPath(line({{9.5, 3}, {9.5, 8}}));
    s.stroke.addPath(line({{14.5, 3}, {14.5, 8}}));
    s.stroke.addPath(line({{12, 16}, {12, 21.5}}));
    s.strokeWidth = 2;
    icons.insert(QStringLiteral("powerplug"), s);
  }
  icons.insert(QStringLiteral("airpodsmax"), overEar(5.5));
  icons.insert(QStringLiteral("headphones"), overEar(4));
  icons.insert(QStringLiteral("beats.headphones"), [] {
    Symbol s = overEar(4.5);
    // Centred on the left cup, which spans 3 to 7.5 and 13 to 21.
    s.stroke.addEllipse(QPointF(5.25, 17), 1.2, 1.2);
    return s;
  }());
  icons.insert(QStringLiteral("airpods"), buds(false));
  icons.insert(QStringLiteral("airpodspro"), buds(true));
}

/*
 * Builds the device icons as vector paths and inserts them into the icon table by name. The
 * helpers return a Symbol with a fill path, a stroke path and mostly their own stroke width, drawn
 * in coordinates between 0 and 24. add calls them with a level, cup width or tip choice and
 * assembles a few icons in place. An icon already stored under the same name is replaced.
 */
#include "DeviceSymbols.h"

#include <QPolygonF>
#include <QTransform>
#include <utility>

namespace {

using SymbolPaths::line;
using SymbolPaths::polygon;

QPainterPath bolt(double scale, QPointF at) {
  QPainterPath p = polygon({{13.5, 2}, {5, 13.5}, {11, 13.5}, {10, 22}, {19, 10}, {13, 10}});
  // Points are scaled first and then moved: with 0.55 and (5.5, 5.5), the tip at (13.5, 2) lands
  // at (12.925, 6.6).
  return QTransform().translate(at.x(), at.y()).scale(scale, scale).map(p);
}

// A battery body with its terminal, filled to `level` of 0 to 1.
Symbol battery(double level) {
  Symbol s;
  s.stroke.addRoundedRect(QRectF(2, 7, 18, 10), 2.5, 2.5);
  s.fill.addRoundedRect(QRectF(21, 10, 1.8, 4), 0.8, 0.8);
  // The bar is 14 wide when full, from 4 to 18 inside the body's 2 to 20; level 0.25 gives 3.5. At
  // zero only the terminal is filled.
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
  // Mirrors the left cup about x = 12: a width of 4 gives 3 to 7 and 17 to 21.
  s.fill.addRoundedRect(QRectF(21 - cupWidth, 13, cupWidth, 8), 1.6, 1.6);
  s.strokeWidth = 2;
  return s;
}

// Two in-ear buds; `tips` adds the silicone tips of the pro kind.
Symbol buds(bool tips) {
  Symbol s;
  for (const double x : {7.0, 17.0}) {
    s.fill.addEllipse(QPointF(x, 8), 3.4, 3.4);
    // The test against 12 tells the left bud from the right. Stems sit towards the middle, at 8.8
    // and 15.2, while tips sit outside, at 4.4 and 19.6.
    s.stroke.addPath(line({{x + (x < 12 ? 1.8 : -1.8), 9}, {x + (x < 12 ? 1.8 : -1.8), tips ? 17.5 : 21}}));
    if (tips) s.fill.addEllipse(QPointF(x + (x < 12 ? -2.6 : 2.6), 9.5), 1.6, 1.6);
  }
  s.strokeWidth = 2.2;
  return s;
}

// A filled disc with a downward arrow cut out of it.
Symbol arrowDownCircle() {
  Symbol s;
  s.fill.addEllipse(QPointF(12, 12), 10, 10);
  // The arrow lies inside the disc, so QPainterPath's default odd-even rule leaves it empty.
  // Setting a winding fill would make it vanish into the disc.
  s.fill.addPolygon(QPolygonF({{10.6, 6}, {13.4, 6}, {13.4, 12.5}, {16.5, 12.5}, {12, 18}, {7.5, 12.5}, {10.6, 12.5}}));
  s.fill.closeSubpath();
  return s;
}

// A thermometer with a small sun beside it.
Symbol thermometerSun() {
  Symbol s;
  s.stroke.addRoundedRect(QRectF(5.5, 2.5, 5, 13), 2.5, 2.5);
  s.fill.addEllipse(QPointF(8, 18), 3.6, 3.6);
  s.fill.addRect(QRectF(7.2, 8, 1.6, 9));
  s.fill.addEllipse(QPointF(18, 8), 2.6, 2.6);
  for (const auto& [from, to] : {std::pair{QPointF(18, 2), QPointF(18, 3.6)}, {QPointF(18, 12.4), QPointF(18, 14)},
                                 {QPointF(13.6, 8), QPointF(14.2, 8)}, {QPointF(21.8, 8), QPointF(23, 8)}})
    s.stroke.addPath(line({from, to}));
  s.strokeWidth = 1.6;
  return s;
}

// A cup with its handle on a saucer.
Symbol cupAndSaucer() {
  Symbol s;
  s.fill = polygon({{4.5, 8}, {16.5, 8}, {15, 16}, {6, 16}});
  QPainterPath handle;
  handle.moveTo(16.2, 10);
  handle.cubicTo(20.5, 9.5, 20.5, 14.5, 15.6, 14);
  s.stroke.addPath(handle);
  s.stroke.addPath(line({{3, 19}, {18, 19}}));
  s.stroke.addPath(line({{8.5, 2.5}, {8.5, 5}}));
  s.stroke.addPath(line({{12.5, 2.5}, {12.5, 5}}));
  return s;
}

}  // namespace

void DeviceSymbols::add(QHash<QString, Symbol>& icons) {
  // Dividing by 100.0 keeps the fraction; integer division would draw 25, 50 and 75 as empty.
  for (const int level : {0, 25, 50, 75, 100}) icons.insert(QStringLiteral("battery.%1").arg(level), battery(level / 100.0));
  {
    Symbol s = battery(1);
    // Keeps the outline but drops the level bar, which would cut the overlapping bolt out under
    // the odd-even rule. The terminal goes with it and is added again.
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
    // Centred on the left cup, which spans 3 to 7.5 across and 13 to 21 down; another cup width
    // needs another centre.
    s.stroke.addEllipse(QPointF(5.25, 17), 1.2, 1.2);
    return s;
  }());
  icons.insert(QStringLiteral("arrow.down.circle.fill"), arrowDownCircle());
  icons.insert(QStringLiteral("thermometer.sun.fill"), thermometerSun());
  icons.insert(QStringLiteral("cup.and.saucer.fill"), cupAndSaucer());
  icons.insert(QStringLiteral("airpods"), buds(false));
  icons.insert(QStringLiteral("airpodspro"), buds(true));
}

/*
 * Draws the weather and tile icons from a few shared shapes and adds them to the hash it is given.
 * The cloud is defined once, and the weather icons place scaled copies of it, with a sun, a moon
 * or falling strokes around it. Coordinates are grid units with y growing downwards. Within a
 * Symbol, what goes into the fill is painted solid and what goes into the stroke is outlined at
 * that Symbol's one width, so the choice of path decides how a part looks.
 */
#include "TileSymbols.h"

#include <QTransform>
#include <cmath>
#include <numbers>

namespace {

using SymbolPaths::line;
using SymbolPaths::polygon;

// A cloud filling most of the 24-point grid.
QPainterPath cloud() {
  QPainterPath c;
  // Overlapping parts join rather than cancel.
  c.setFillRule(Qt::WindingFill);
  c.addEllipse(QPointF(8, 14.5), 4.8, 4.8);
  c.addEllipse(QPointF(13, 10.5), 6.2, 6.2);
  c.addEllipse(QPointF(18, 14.8), 4.2, 4.2);
  c.addRoundedRect(QRectF(3.2, 14, 19, 5), 2.5, 2.5);
  // Merges the four parts into one outline, so that a stroked cloud, as in "cloud.sun", shows no
  // edges inside it.
  return c.simplified();
}

// Scales first and then shifts, although the calls read the other way round: QTransform applies
// the last one added first. With 0.85, 1.8 and -3.2 the point (12, 12) becomes (10.2, 10.2) and
// then (12, 7).
QPainterPath moved(const QPainterPath& path, double scale, double dx, double dy) {
  return QTransform().translate(dx, dy).scale(scale, scale).map(path);
}

// The cloud raised to leave room for what falls from it.
QPainterPath raisedCloud() { return moved(cloud(), 0.85, 1.8, -3.2); }

// A round sun body with rays, centred at (cx, cy).
void addSun(Symbol& s, QPointF centre, double body, double rayFrom, double rayTo) {
  s.fill.addEllipse(centre, body, body);
  // Eight rays, 45 degrees apart. Keeping rayFrom larger than the body leaves a gap: a body of 3.2
  // with rays from 5 to 6.6.
  for (int i = 0; i < 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    s.stroke.addPath(line({centre + QPointF(rayFrom * std::cos(a), rayFrom * std::sin(a)),
                           centre + QPointF(rayTo * std::cos(a), rayTo * std::sin(a))}));
  }
}

// Cuts a smaller disc, shifted right and up, out of a full one, which leaves the lit side at the
// lower left. For centre (10, 13) and radius 8 the bite is centred at (14.4, 9.4) with radius 6.8.
QPainterPath crescent(QPointF centre, double r) {
  QPainterPath disc, bite;
  disc.addEllipse(centre, r, r);
  bite.addEllipse(centre + QPointF(r * 0.55, -r * 0.45), r * 0.85, r * 0.85);
  return disc.subtracted(bite);
}

// A four-pointed star: its corners alternate between tips at distance r and inner corners at w on
// both axes. A w below half of r pulls the sides inwards; at 0.5 they would be straight and the
// shape a diamond. For r = 8, w is 2.24.
QPainterPath sparkle(QPointF c, double r) {
  const double w = r * 0.28;
  return polygon({{c.x(), c.y() - r}, {c.x() + w, c.y() - w}, {c.x() + r, c.y()}, {c.x() + w, c.y() + w},
                 {c.x(), c.y() + r}, {c.x() - w, c.y() + w}, {c.x() - r, c.y()}, {c.x() - w, c.y() - w}});
}

// The raised cloud ends at about y = 13.2 (19.3 * 0.85 - 3.2), so strokes starting at 17 or lower
// stay clear of it. The width affects only the strokes, as the cloud is in the fill. Callers may
// add further parts to the result.
Symbol withCloudFalling(std::initializer_list<QPainterPath> strokes, double width = 1.8) {
  Symbol s;
  s.fill = raisedCloud();
  for (const QPainterPath& p : strokes) s.stroke.addPath(p);
  s.strokeWidth = width;
  return s;
}

void addWeather(QHash<QString, Symbol>& icons) {
  {
    Symbol s;
    s.fill = cloud();
    icons.insert(QStringLiteral("cloud.fill"), s);
  }
  // Both variants share the sun and the cloud's place; only the path that takes the front cloud
  // differs.
  for (bool filled : {true, false}) {
    Symbol s;
    addSun(s, QPointF(8, 8), 3.2, 5, 6.6);
    const QPainterPath front = moved(cloud(), 0.72, 6.4, 6.2);
    QPainterPath clearing;
    clearing.addPath(moved(cloud(), 0.86, 4.6, 4.0));
    s.fill = s.fill.subtracted(clearing);
    if (filled) s.fill.addPath(front);
    else s.stroke.addPath(front);
    s.strokeWidth = 1.6;
    icons.insert(filled ? QStringLiteral("cloud.sun.fill") : QStringLiteral("cloud.sun"), s);
  }
  {
    Symbol s;
    s.fill = crescent(QPointF(15.5, 7.5), 4.6);
    // Moon and cloud have the same colour and would run together where they meet. A larger cloud
    // is therefore cut out of the crescent first, and the front cloud is set into that hole: its
    // middle lobe has radius 4.46 against 5.33 for the cut. Change the two placements together.
    QPainterPath clearing = moved(cloud(), 0.86, 0.6, 4.0);
    s.fill = s.fill.subtracted(clearing);
    s.fill.addPath(moved(cloud(), 0.72, 2.2, 6.2));
    icons.insert(QStringLiteral("cloud.moon.fill"), s);
  }
  {
    Symbol s;
    s.fill = crescent(QPointF(10, 13), 8);
    s.fill.addPath(sparkle(QPointF(18.5, 5), 2.8));
    s.fill.addPath(sparkle(QPointF(20.5, 11), 1.8));
    icons.insert(QStringLiteral("moon.stars.fill"), s);
  }
  icons.insert(QStringLiteral("cloud.fog.fill"),
               withCloudFalling({line({{4, 19.5}, {20, 19.5}}), line({{6.5, 22.5}, {17.5, 22.5}})}));
  icons.insert(QStringLiteral("cloud.drizzle.fill"),
               withCloudFalling({line({{8, 19.5}, {7.5, 20.5}}), line({{12.5, 19.5}, {12, 20.5}}),
                                 line({{17, 19.5}, {16.5, 20.5}}), line({{10, 22.5}, {9.5, 23.2}}),
                                 line({{14.5, 22.5}, {14, 23.2}})}, 1.6));
  icons.insert(QStringLiteral("cloud.rain.fill"),
               withCloudFalling({line({{8.5, 19}, {7, 23}}), line({{13, 19}, {11.5, 23}}), line({{17.5, 19}, {16, 23}})}));
  {
    // An empty list gives the cloud alone; the flakes are solid dots, so they go into the fill.
    Symbol s = withCloudFalling({});
    for (QPointF flake : {QPointF(8, 20), QPointF(13, 20), QPointF(18, 20), QPointF(10.5, 23), QPointF(15.5, 23)})
      s.fill.addEllipse(flake, 1.1, 1.1);
    icons.insert(QStringLiteral("cloud.snow.fill"), s);
  }
  {
    Symbol s = withCloudFalling({line({{7.5, 19}, {6.5, 22}}), line({{18, 19}, {17, 22}})});
    // The bolt keeps between x = 10 and 15.5, clear of the rain strokes on either side.
    s.fill.addPath(polygon({{13.5, 17}, {10, 21}, {12.5, 21}, {11, 24}, {15.5, 19.5}, {13, 19.5}, {14.5, 17}}));
    icons.insert(QStringLiteral("cloud.bolt.rain.fill"), s);
  }
}

void addKinds(QHash<QString, Symbol>& icons) {
  {
    Symbol s;
    s.fill = sparkle(QPointF(10, 13), 8);
    s.fill.addPath(sparkle(QPointF(18.5, 5.5), 3.5));
    s.fill.addPath(sparkle(QPointF(19, 18.5), 2.5));
    icons.insert(QStringLiteral("sparkles"), s);
  }
  {
    Symbol s;
    s.stroke.addEllipse(QPointF(12, 12), 9, 9);
    s.stroke.addPath(line({{12, 6.5}, {12, 12}, {16, 14}}));
    icons.insert(QStringLiteral("clock"), s);
  }
  {
    Symbol s;
    // The head reaches x = 11.6 (8 + 3.6), just past the stem at 11.4, so the two join.
    s.fill.addEllipse(QPointF(8, 18), 3.6, 2.8);
    s.stroke.addPath(line({{11.4, 18}, {11.4, 3.5}, {18.5, 6.5}}));
    s.strokeWidth = 2;
    icons.insert(QStringLiteral("music.note"), s);
  }
  {
    Symbol s;
    s.stroke.addRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
    // The solid header covers the top 4 units of the page, down to y = 9; the day dots below start
    // at 12.4.
    s.fill.addRect(QRectF(3.5, 5, 17, 4));
    s.stroke.addPath(line({{8, 3}, {8, 6}}));
    s.stroke.addPath(line({{16, 3}, {16, 6}}));
    for (double x : {8.0, 12.0, 16.0}) s.fill.addEllipse(QPointF(x, 13.5), 1.1, 1.1);
    icons.insert(QStringLiteral("calendar"), s);
  }
  {
    Symbol s;
    s.stroke = polygon({{2.5, 13}, {5.5, 4}, {18.5, 4}, {21.5, 13}, {21.5, 20}, {2.5, 20}});
    // The inner lip starts and ends on the outline's corners at y = 13, so move both together.
    s.stroke.addPath(line({{2.5, 13}, {8, 13}, {9.5, 16}, {14.5, 16}, {16, 13}, {21.5, 13}}));
    icons.insert(QStringLiteral("tray"), s);
  }
  {
    Symbol s;
    s.stroke = line({{5, 12.5}, {10, 17.5}, {19.5, 6.5}});
    s.strokeWidth = 2.4;
    icons.insert(QStringLiteral("checkmark"), s);
  }
}

}  // namespace

void TileSymbols::add(QHash<QString, Symbol>& icons) {
  addWeather(icons);
  addKinds(icons);
}

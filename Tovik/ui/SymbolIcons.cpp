/*
 * Holds the icons as vector paths under string names and draws them in a requested size and
 * colour. The first call of named runs build, which fills one table for the rest of the run;
 * callers get references into it. Symbol::draw rasterises through drawPaths and keeps the pictures
 * in the symbol's own cache_, so repeated drawing only copies an image. Icons for widgets go
 * through SymbolIconEngine instead, which calls drawPaths directly and keeps its latest pixmap
 * itself.
 */
#include "SymbolIcons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "DeviceSymbols.h"
#include "TeamSymbols.h"
#include "TileSymbols.h"

namespace {

// Side of the square that the paths below are laid out in. Stroke widths use the same units: on a
// box 48 wide, a width of 2 is drawn as 4.
constexpr double grid = 24;

using SymbolPaths::polygon;

// Angles are Qt's: 0 points right and positive spans run counter-clockwise on screen, so -45 with
// a span of 90 bulges to the right. Without arcMoveTo, arcTo would first draw a line from the
// path's origin to the arc.
QPainterPath arc(double cx, double cy, double r, double fromDegrees, double spanDegrees) {
  QPainterPath p;
  const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
  p.arcMoveTo(box, fromDegrees);
  p.arcTo(box, fromDegrees, spanDegrees);
  return p;
}

// An open chevron from its arms' x to its point's x.
Symbol chevron(double arms, double point) {
  Symbol s;
  s.stroke.moveTo(arms, 4);
  s.stroke.lineTo(point, 12);
  s.stroke.lineTo(arms, 20);
  s.strokeWidth = 3;
  return s;
}

QPainterPath speakerBody() { return polygon({{3, 9}, {7, 9}, {12.5, 4.5}, {12.5, 19.5}, {7, 15}, {3, 15}}); }

// Walks 32 points, 11.25 degrees apart, around the centre. The hole is a second subpath inside the
// outline, so it stays empty only under the odd-even fill rule.
QPainterPath gear(bool hole) {
  QPainterPath p;
  constexpr int teeth = 8;
  for (int i = 0; i < teeth * 4; ++i) {
    // Each tooth: two points out, two points in.
    const double angle = (i - 0.5) * std::numbers::pi * 2 / (teeth * 4);
    const double r = (i % 4 == 0 || i % 4 == 1) ? 10.2 : 7.6;
    const QPointF pt(12 + r * std::cos(angle), 12 + r * std::sin(angle));
    if (i == 0) p.moveTo(pt);
    else p.lineTo(pt);
  }
  p.closeSubpath();
  if (hole) p.addEllipse(QPointF(12, 12), 3.4, 3.4);
  return p;
}

Symbol speaker(bool filled, int waves, bool slashed) {
  Symbol s;
  if (filled) s.fill = speakerBody();
  else s.stroke = speakerBody();
  // The radii are 4, 7.2 and 10.4. The third arc reaches x = 22.9, so a fourth would leave the
  // grid.
  for (int i = 0; i < waves; ++i) s.stroke.addPath(arc(12.5, 12, 4 + 3.2 * i, -45, 90));
  // Closing a polygon of two points runs back over the same segment, so it strokes as one line.
  if (slashed) s.stroke.addPath(polygon({{3.5, 3.5}, {20.5, 20.5}}));
  return s;
}

// The round caps of the rays add half the stroke width, 1, at both ends. Rays from 7.2 therefore
// begin at 6.2, leaving a gap of 1.6 around the disc of radius 4.6.
Symbol sun(double rayFrom, double rayTo) {
  Symbol s;
  s.fill.addEllipse(QPointF(12, 12), 4.6, 4.6);
  for (int i = 0; i < 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    QPainterPath ray;
    ray.moveTo(12 + rayFrom * std::cos(a), 12 + rayFrom * std::sin(a));
    ray.lineTo(12 + rayTo * std::cos(a), 12 + rayTo * std::sin(a));
    s.stroke.addPath(ray);
  }
  s.strokeWidth = 2;
  return s;
}

// Leaves the path open, unlike polygon, so a stroke does not join the last point to the first.
QPainterPath line(std::initializer_list<QPointF> points) {
  QPainterPath p;
  for (const QPointF& pt : points) {
    if (p.elementCount() == 0) p.moveTo(pt);
    else p.lineTo(pt);
  }
  return p;
}

// A capital "A" with a small size mark: smaller has a minus, larger a plus.
Symbol textSize(bool larger) {
  Symbol s;
  s.stroke = line({{3, 20}, {9.5, 4}, {16, 20}});
  s.stroke.addPath(line({{5.6, 14}, {13.4, 14}}));
  s.stroke.addPath(line({{17, 8}, {23, 8}}));
  // The plus is the minus with one upright added, which keeps the two icons otherwise identical.
  if (larger) s.stroke.addPath(line({{20, 5}, {20, 11}}));
  s.strokeWidth = 2;
  return s;
}

// The teleprompter's controls.
void addPrompterSymbols(QHash<QString, Symbol>& icons) {
  {
    Symbol s;
    s.fill = polygon({{6, 3.5}, {20.5, 12}, {6, 20.5}});
    icons.insert(QStringLiteral("play.fill"), s);
  }
  {
    Symbol s;
    s.fill.addRoundedRect(QRectF(5, 3.5, 5, 17), 1.2, 1.2);
    s.fill.addRoundedRect(QRectF(14, 3.5, 5, 17), 1.2, 1.2);
    icons.insert(QStringLiteral("pause.fill"), s);
  }
  {
    Symbol s;
    s.stroke = polygon({{19, 4.5}, {8, 12}, {19, 19.5}});
    s.stroke.addPath(line({{5, 4}, {5, 20}}));
    s.strokeWidth = 2;
    icons.insert(QStringLiteral("backward.end"), s);
  }
  {
    Symbol s;
    // Starts 20 degrees below the horizontal on the right and passes over the top to 20 degrees
    // below it on the left, leaving the dial open at the bottom.
    s.stroke = arc(12, 14, 9, -20, 220);
    s.stroke.addPath(line({{12, 14}, {17, 8.5}}));
    s.fill.addEllipse(QPointF(12, 14), 1.8, 1.8);
    s.strokeWidth = 2;
    icons.insert(QStringLiteral("speedometer"), s);
  }
  icons.insert(QStringLiteral("textformat.size.smaller"), textSize(false));
  icons.insert(QStringLiteral("textformat.size.larger"), textSize(true));
  {
    Symbol s;
    s.stroke = line({{4, 12.5}, {9.5, 18}, {20, 6}});
    s.strokeWidth = 2.6;
    icons.insert(QStringLiteral("checkmark"), s);
  }
  {
    Symbol s;
    s.stroke = line({{11, 4}, {4, 4}, {4, 20}, {20, 20}, {20, 13}});
    s.stroke.addPath(polygon({{18, 2.5}, {21.5, 6}, {12, 15.5}, {8, 16}, {8.5, 12}}));
    s.strokeWidth = 1.8;
    icons.insert(QStringLiteral("square.and.pencil"), s);
  }
  {
    Symbol s;
    s.stroke.addEllipse(QPointF(12, 12), 9.5, 9.5);
    s.stroke.addPath(line({{12, 11}, {12, 17}}));
    s.fill.addEllipse(QPointF(12, 7.5), 1.4, 1.4);
    s.strokeWidth = 1.8;
    icons.insert(QStringLiteral("info.circle"), s);
  }
}

// The drop pages' marks.
void addDropSymbols(QHash<QString, Symbol>& icons) {
  {
    Symbol s;
    s.stroke = line({{12, 3}, {12, 15}});
    s.stroke.addPath(line({{6.5, 9.5}, {12, 15}, {17.5, 9.5}}));
    s.stroke.addPath(line({{4, 20.5}, {20, 20.5}}));
    s.strokeWidth = 2.2;
    icons.insert(QStringLiteral("arrow.down.to.line"), s);
  }
  {
    Symbol s;
    s.fill.addEllipse(QPointF(12, 12), 10.5, 10.5);
    s.fill.addPath(line({{7, 12.5}, {10.5, 16}, {17, 8.5}, {15.6, 7.2}, {10.5, 13.2}, {8.4, 11.1}}));
    s.fill.closeSubpath();
    // The tick lies inside the disc, so the odd-even rule cuts it out and the background shows
    // through.
    s.fill.setFillRule(Qt::OddEvenFill);
    icons.insert(QStringLiteral("checkmark.circle.fill"), s);
  }
  {
    Symbol s;
    s.stroke.addEllipse(QPointF(12, 12), 9.5, 9.5);
    s.stroke.addPath(line({{7.5, 12.5}, {10.5, 15.5}, {16.5, 8.5}}));
    icons.insert(QStringLiteral("checkmark.circle"), s);
  }
  {
    Symbol s;
    s.fill = polygon({{2.5, 10.5}, {21.5, 2.5}, {14, 21.5}, {11, 13}});
    icons.insert(QStringLiteral("paperplane.fill"), s);
  }
  {
    Symbol s;
    s.stroke.addRoundedRect(QRectF(8, 7, 12, 15), 2.5, 2.5);
    s.stroke.addPath(polygon({{5, 17}, {4, 17}, {4, 2.5}, {14.5, 2.5}, {14.5, 4}}));
    s.strokeWidth = 1.7;
    icons.insert(QStringLiteral("doc.on.doc"), s);
  }
}

// The media transport and the track placeholder.
void addMediaSymbols(QHash<QString, Symbol>& icons) {
  {
    Symbol s;
    s.fill = polygon({{12, 5}, {2, 12}, {12, 19}});
    s.fill.addPath(polygon({{22, 5}, {12, 12}, {22, 19}}));
    icons.insert(QStringLiteral("backward.fill"), s);
  }
  {
    Symbol s;
    s.fill = polygon({{2, 5}, {12, 12}, {2, 19}});
    s.fill.addPath(polygon({{12, 5}, {22, 12}, {12, 19}}));
    icons.insert(QStringLiteral("forward.fill"), s);
  }
  {
    // A quaver: the head, the stem and the flag.
    Symbol s;
    s.fill.addEllipse(QRectF(4.5, 15, 8, 6));
    s.fill.addRect(QRectF(10.6, 3, 1.9, 15));
    s.fill.addPath(polygon({{12.5, 3}, {19.5, 6.5}, {19.5, 10}, {12.5, 6.5}}));
    icons.insert(QStringLiteral("music.note"), s);
  }
}

// The meeting's join button and its place.
void addMeetingSymbols(QHash<QString, Symbol>& icons) {
  {
    // A camera body with its lens cone to the right.
    Symbol s;
    s.fill.addRoundedRect(QRectF(2, 6.5, 13.5, 11), 2.5, 2.5);
    s.fill.addPath(polygon({{16.5, 10.5}, {22, 7}, {22, 17}, {16.5, 13.5}}));
    icons.insert(QStringLiteral("video.fill"), s);
  }
  {
    // A pin with a hole, standing in a flat ellipse.
    Symbol s;
    QPainterPath pin;
    pin.moveTo(12, 17.5);
    pin.cubicTo(8.5, 13.2, 6.2, 10.5, 6.2, 7.8);
    // The arc starts at the left middle of its box, (6.2, 7.8), exactly where the curve before it
    // ended, so no connecting line appears. The negative span takes it clockwise over the top to
    // (17.8, 7.8), where the next curve sets off.
    pin.arcTo(QRectF(6.2, 2, 11.6, 11.6), 180, -180);
    pin.cubicTo(17.8, 10.5, 15.5, 13.2, 12, 17.5);
    pin.addEllipse(QPointF(12, 7.8), 2.3, 2.3);
    pin.setFillRule(Qt::OddEvenFill);
    s.fill = pin;
    s.stroke.addEllipse(QPointF(12, 18.5), 8.5, 3);
    s.strokeWidth = 1.5;
    icons.insert(QStringLiteral("mappin.and.ellipse"), s);
  }
}

// Each block describes one icon, or a few that share a shape, and inserts it under the name that
// callers pass to named.
QHash<QString, Symbol> build() {
  QHash<QString, Symbol> icons;
  {
    Symbol s;
    s.fill = polygon({{12, 2.5}, {22.5, 11.5}, {19.5, 11.5}, {19.5, 21}, {14.5, 21}, {14.5, 15}, {9.5, 15}, {9.5, 21},
                      {4.5, 21}, {4.5, 11.5}, {1.5, 11.5}});
    icons.insert(QStringLiteral("house.fill"), s);
  }
  {
    Symbol s;
    QPainterPath tray = polygon({{2, 13}, {8, 13}, {9.5, 16}, {14.5, 16}, {16, 13}, {22, 13}, {22, 21}, {2, 21}});
    s.fill = tray;
    s.fill.addRoundedRect(QRectF(6, 3, 12, 2.2), 1, 1);
    s.fill.addRoundedRect(QRectF(5, 6.8, 14, 2.2), 1, 1);
    s.fill.addRoundedRect(QRectF(4, 10.4, 16, 1.6), 0.8, 0.8);
    icons.insert(QStringLiteral("tray.full.fill"), s);
  }
  {
    Symbol s;
    s.stroke.addRoundedRect(QRectF(5, 4.5, 14, 17), 2.5, 2.5);
    s.fill.addRoundedRect(QRectF(8.5, 2.5, 7, 4), 1.3, 1.3);
    s.stroke.addPath(polygon({{8.5, 11}, {15.5, 11}}));
    s.stroke.addPath(polygon({{8.5, 15}, {13.5, 15}}));
    s.strokeWidth = 1.7;
    icons.insert(QStringLiteral("doc.on.clipboard"), s);
  }
  {
    Symbol s;
    // The first pair spells out its type so that the plain braces after it can be read as pairs
    // too. The differing ends give the lines a ragged right edge.
    for (auto [y, end] : {std::pair{6.0, 20.0}, {10.0, 15.0}, {14.0, 20.0}, {18.0, 13.0}})
      s.stroke.addPath(polygon({{4, y}, {end, y}}));
    s.strokeWidth = 2;
    icons.insert(QStringLiteral("text.alignleft"), s);
  }
  {
    Symbol outline;
    // The outline strokes its inner circle as a separate ring, while the filled gear below needs
    // the circle as a hole in the same path.
    outline.stroke = gear(false);
    outline.stroke.addEllipse(QPointF(12, 12), 3.4, 3.4);
    outline.strokeWidth = 1.6;
    icons.insert(QStringLiteral("gearshape"), outline);
    Symbol filled;
    filled.fill = gear(true);
    filled.fill.setFillRule(Qt::OddEvenFill);
    icons.insert(QStringLiteral("gearshape.fill"), filled);
  }
  icons.insert(QStringLiteral("speaker.wave.2"), speaker(false, 2, false));
  icons.insert(QStringLiteral("speaker.slash"), speaker(false, 0, true));
  icons.insert(QStringLiteral("speaker.slash.fill"), speaker(true, 0, true));
  icons.insert(QStringLiteral("speaker.wave.1.fill"), speaker(true, 1, false));
  icons.insert(QStringLiteral("speaker.wave.2.fill"), speaker(true, 2, false));
  icons.insert(QStringLiteral("speaker.wave.3.fill"), speaker(true, 3, false));
  {
    Symbol s;
    s.stroke.addEllipse(QPointF(12, 13.5), 8, 8);
    s.stroke.addPath(polygon({{12, 13.5}, {12, 9}}));
    s.stroke.addPath(polygon({{9.5, 3}, {14.5, 3}}));
    s.strokeWidth = 2;
    icons.insert(QStringLiteral("timer"), s);
  }
  {
    // A phone, alone and with waves either side of it.
    Symbol phone;
    phone.stroke.addRoundedRect(QRectF(7, 2.5, 10, 19), 2.2, 2.2);
    phone.fill.addRoundedRect(QRectF(10, 4.3, 4, 1.3), 0.6, 0.6);
    phone.strokeWidth = 1.7;
    icons.insert(QStringLiteral("iphone"), phone);
    Symbol waves = phone;
    // Each side has an inner and an outer arc centred on the phone. The angles around 180 degrees
    // are the left side and those around 0 the right.
    waves.stroke.addPath(arc(12, 12, 7.5, 150, 60));
    waves.stroke.addPath(arc(12, 12, 7.5, -30, 60));
    waves.stroke.addPath(arc(12, 12, 10.5, 145, 70));
    waves.stroke.addPath(arc(12, 12, 10.5, -35, 70));
    icons.insert(QStringLiteral("iphone.radiowaves.left.and.right"), waves);
  }
  {
    Symbol s;
    for (auto [y, knob] : {std::pair{6.0, 15.0}, {12.0, 8.0}, {18.0, 13.0}}) {
      s.stroke.addPath(polygon({{3, y}, {21, y}}));
      s.fill.addEllipse(QPointF(knob, y), 2.8, 2.8);
    }
    s.strokeWidth = 1.8;
    icons.insert(QStringLiteral("slider.horizontal.3"), s);
  }
  // The direction follows from the two x values: a point at 16 right of arms at 8.5 points right,
  // and 8 left of 15.5 points left.
  icons.insert(QStringLiteral("chevron.right"), chevron(8.5, 16));
  icons.insert(QStringLiteral("chevron.left"), chevron(15.5, 8));
  {
    Symbol s;
    s.stroke.moveTo(5, 5);
    s.stroke.lineTo(19, 19);
    s.stroke.moveTo(19, 5);
    s.stroke.lineTo(5, 19);
    s.strokeWidth = 2.6;
    icons.insert(QStringLiteral("xmark"), s);
  }
  {
    Symbol s;
    s.stroke.addRoundedRect(QRectF(2.5, 4, 19, 16), 3, 3);
    s.stroke.moveTo(6.5, 9);
    s.stroke.lineTo(9.5, 12);
    s.stroke.lineTo(6.5, 15);
    s.stroke.moveTo(12, 15.5);
    s.stroke.lineTo(17, 15.5);
    s.strokeWidth = 1.8;
    icons.insert(QStringLiteral("terminal"), s);
  }
  {
    // An open hand, palm forward: four fingers, the thumb and the palm.
    Symbol s;
    for (auto [x, top] : {std::pair{7.2, 4.5}, {10.4, 2.5}, {13.6, 3.0}, {16.8, 5.5}})
      s.fill.addRoundedRect(QRectF(x - 1.4, top, 2.8, 13), 1.4, 1.4);
    QTransform thumb;
    // Points are turned first and moved second, although the calls read the other way round. The
    // thumb thus leans 40 degrees to the left about its root, which then lands at (6.5, 15).
    thumb.translate(6.5, 15);
    thumb.rotate(-40);
    QPainterPath t;
    t.addRoundedRect(QRectF(-1.4, -7, 2.8, 8), 1.4, 1.4);
    s.fill.addPath(thumb.map(t));
    s.fill.addRoundedRect(QRectF(5.8, 11, 12.4, 11), 4, 4);
    // The fingers and the thumb overlap the palm. The winding rule keeps the overlaps solid, where
    // odd-even would cut them out.
    s.fill.setFillRule(Qt::WindingFill);
    icons.insert(QStringLiteral("hand.raised"), s);
  }
  {
    Symbol s;
    s.stroke.addPath(polygon({{4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5}}));
    s.strokeWidth = 3;
    icons.insert(QStringLiteral("checkmark"), s);
  }
  {
    // A padlock, closed: the shackle over a filled body.
    Symbol s;
    s.fill.addRoundedRect(QRectF(5, 10.5, 14, 11), 2.2, 2.2);
    s.stroke.moveTo(8, 11);
    s.stroke.lineTo(8, 7.5);
    // Joins the left upright at (8, 7.5), goes clockwise over the top and ends at (16, 7.5), above
    // the right upright.
    s.stroke.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
    s.stroke.lineTo(16, 11);
    s.strokeWidth = 2.4;
    icons.insert(QStringLiteral("lock.fill"), s);
  }
  icons.insert(QStringLiteral("sun.min.fill"), sun(7.2, 8.4));
  icons.insert(QStringLiteral("sun.max.fill"), sun(7.2, 10.5));
  // Inserting a name that is already in the table replaces its drawing, so the order of these
  // calls decides which one a repeated name ends up with.
  TileSymbols::add(icons);
  DeviceSymbols::add(icons);
  addPrompterSymbols(icons);
  addDropSymbols(icons);
  addMediaSymbols(icons);
  addMeetingSymbols(icons);
  TeamSymbols::add(icons);
  return icons;
}

}  // namespace

void Symbol::draw(QPainter& painter, const QRectF& box, const QColor& color) const {
  if (fill.isEmpty() && stroke.isEmpty()) return;
  const double side = std::min(box.width(), box.height());
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Rounded up to whole device pixels: a side of 13.3 at a ratio of 2 gives 27, not 26.6. A box
  // without area gives 0 and draws nothing.
  const int pixels = static_cast<int>(std::ceil(side * dpr));
  if (pixels <= 0) return;
  // Includes the alpha, so the same colour at another opacity gets its own picture.
  const QRgb rgba = color.rgba();
  auto it = std::find_if(cache_.begin(), cache_.end(),
                         [&](const Rendering& r) { return r.pixels == pixels && r.color == rgba; });
  if (it == cache_.end()) {
    // A handful of sizes and colours per icon; a long-running app that
    // somehow asks for many starts over.
    if (cache_.size() >= 24) cache_.clear();
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The block ends this painter before the image is changed and moved into the cache.
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      drawPaths(p, QRectF(0, 0, pixels, pixels), color);
    }
    // Set only after painting, because the painter above works in raw pixels and a ratio set
    // earlier would scale its coordinates.
    image.setDevicePixelRatio(dpr);
    cache_.push_back({pixels, rgba, std::move(image)});
    it = cache_.end() - 1;
  }
  painter.drawImage(QPointF(box.center().x() - side / 2, box.center().y() - side / 2), it->image);
}

// Centres the largest square that fits the box and scales the grid onto it: a box of 48 by 24 gets
// a side of 24, placed 12 from its left edge. Antialiasing is left to the caller, and both callers
// here turn it on.
void Symbol::drawPaths(QPainter& painter, const QRectF& box, const QColor& color) const {
  const double side = std::min(box.width(), box.height());
  painter.save();
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  painter.scale(side / grid, side / grid);
  if (!fill.isEmpty()) painter.fillPath(fill, color);
  // Strokes go over the fill in a second pass, so with a translucent colour their overlap looks
  // denser. The brush is cleared because drawPath would otherwise also fill the open lines with
  // it.
  if (!stroke.isEmpty()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(stroke);
  }
  painter.restore();
}

QPainterPath SymbolPaths::line(std::initializer_list<QPointF> points) {
  QPainterPath p;
  bool first = true;
  for (const QPointF& pt : points) {
    if (first) p.moveTo(pt);
    else p.lineTo(pt);
    first = false;
  }
  return p;
}

// Closing the path also gives the first corner a proper join when it is stroked.
QPainterPath SymbolPaths::polygon(std::initializer_list<QPointF> points) {
  QPainterPath p = line(points);
  p.closeSubpath();
  return p;
}

namespace {

// A symbol as an icon of any size, for widgets.
class SymbolIconEngine : public QIconEngine {
 public:
  // Only a reference to the symbol is kept, so the symbol must outlive the icon. Those from named
  // do, as they sit in static storage.
  SymbolIconEngine(const Symbol& symbol, QColor color) : symbol_(symbol), color_(color) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor color = color_;
    // Scales the colour's own opacity, so a colour at half opacity drops to 0.2.
    if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.4f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    symbol_.drawPaths(*painter, rect, color);
    painter->restore();
  }
  // Asked for on every repaint of what shows the icon: drawn once per size
  // and mode.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // Holds a single picture, so alternating between two sizes or modes draws anew each time. The
    // state is not compared because paint ignores it.
    if (drawn_.size() == size && drawnMode_ == mode) return drawn_;
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(), size), mode, state);
    // Ended first, so that nothing is still painting on the pixmap when it is shared with drawn_
    // and the caller.
    painter.end();
    drawn_ = pixmap;
    drawnMode_ = mode;
    return pixmap;
  }
  // The copy refers to the same symbol but starts without a drawn picture.
  QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, color_); }

 private:
  const Symbol& symbol_;
  QColor color_;
  QPixmap drawn_;
  QIcon::Mode drawnMode_ = QIcon::Normal;
};

}  // namespace

QIcon SymbolIcons::icon(QStringView name, const QColor& color) {
  // The QIcon takes ownership of the engine and deletes it.
  return QIcon(new SymbolIconEngine(named(name), color));
}

// The table is constant once built, so the references stay valid. A name that is not in it gives
// the empty symbol, which draws nothing, so callers need no check.
const Symbol& SymbolIcons::named(QStringView name) {
  static const QHash<QString, Symbol> icons = build();
  static const Symbol none;
  const auto it = icons.constFind(name.toString());
  return it == icons.constEnd() ? none : *it;
}

// The point size is first turned into the side of a square box, which is then placed around the
// centre: a side of 20 at (50, 50) starts at (40, 40).
void SymbolIcons::drawCentred(QPainter& painter, QStringView name, QPointF centre, double points, const QColor& color) {
  const double box = boxForPointSize(points);
  named(name).draw(painter, QRectF(centre - QPointF(box / 2, box / 2), QSizeF(box, box)), color);
}

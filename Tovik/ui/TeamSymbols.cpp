/*
 * Builds icons as Qt paths on the 24-point grid and puts them into the hash it is given, under
 * their symbol names. Each one starts as a fresh Symbol with outlined and filled parts, and insert
 * stores a copy, replacing an entry of the same name. The raised hand is copied from an entry
 * already in the hash, so the general icons must be added first.
 */
#include "TeamSymbols.h"

namespace TeamSymbols {

namespace {

using SymbolPaths::line;

// A clock face open at the upper left, its arrow head pointing back.
Symbol clockArrow() {
  Symbol s;
  // Starts the path on the arc itself; without this, arcTo would first draw a straight line from
  // the path's origin.
  s.stroke.arcMoveTo(QRectF(3.5, 3.5, 17, 17), 150);
  // Qt counts angles counter-clockwise, so the negative sweep runs clockwise from 150 degrees to
  // -150 and leaves a 60-degree gap on the left.
  s.stroke.arcTo(QRectF(3.5, 3.5, 17, 17), 150, -300);
  s.stroke.addPath(line({{3, 5.5}, {4.3, 9.8}, {8.5, 8.6}}));
  s.stroke.addPath(line({{12, 7.5}, {12, 12}, {15, 14}}));
  return s;
}

}  // namespace

void add(QHash<QString, Symbol>& icons) {
  // If "hand.raised" is absent, value gives a default Symbol and the filled name draws nothing.
  icons.insert(QStringLiteral("hand.raised.fill"), icons.value(QStringLiteral("hand.raised")));
  {
    Symbol s;
    s.stroke.moveTo(6, 17);
    s.stroke.cubicTo(7, 15, 7, 12, 7, 10);
    s.stroke.cubicTo(7, 6.5, 9.2, 4.5, 12, 4.5);
    s.stroke.cubicTo(14.8, 4.5, 17, 6.5, 17, 10);
    s.stroke.cubicTo(17, 12, 17, 15, 18, 17);
    s.stroke.closeSubpath();
    s.stroke.addPath(line({{10, 20}, {14, 20}}));
    s.fill.addEllipse(QPointF(18.5, 5.5), 3.2, 3.2);
    icons.insert(QStringLiteral("bell.badge"), s);
  }
  {
    Symbol s;
    s.stroke.addEllipse(QPointF(12, 12), 9, 9);
    s.fill.addRoundedRect(QRectF(8.5, 8.5, 7, 7), 1.2, 1.2);
    icons.insert(QStringLiteral("stop.circle"), s);
  }
  icons.insert(QStringLiteral("clock.arrow.circlepath"), clockArrow());
  {
    Symbol s;
    s.stroke.addPath(line({{12, 4}, {12, 14.5}}));
    s.fill.addEllipse(QPointF(12, 19.5), 1.9, 1.9);
    s.strokeWidth = 3.2;
    icons.insert(QStringLiteral("exclamationmark"), s);
  }
  {
    Symbol s;
    s.stroke.moveTo(7.5, 8);
    s.stroke.cubicTo(7.5, 5.2, 9.5, 3.5, 12, 3.5);
    s.stroke.cubicTo(14.6, 3.5, 16.5, 5.3, 16.5, 7.8);
    s.stroke.cubicTo(16.5, 11.5, 12, 11.5, 12, 15);
    s.fill.addEllipse(QPointF(12, 19.5), 1.9, 1.9);
    s.strokeWidth = 3;
    icons.insert(QStringLiteral("questionmark"), s);
  }
}

}  // namespace TeamSymbols

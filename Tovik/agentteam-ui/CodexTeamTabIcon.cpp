#include "CodexTeamTabIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "PaintCache.h"

namespace {

// The robot on its 24-unit design square: the head and the shoulders.
QPainterPath outline() {
  QPainterPath path;
  path.addRoundedRect(QRectF(4, 3, 16, 11), 3, 3);
  path.moveTo(4, 22.5);
  path.cubicTo(QPointF(5.1, 18.6), QPointF(8.2, 16.5), QPointF(12, 16.5));
  path.cubicTo(QPointF(15.8, 16.5), QPointF(18.9, 18.6), QPointF(20, 22.5));
  return path;
}

void draw(QPainter& p, const QRectF& frame, const QColor& color) {
  const double scale = std::min(frame.width(), frame.height()) / 24;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(frame.center() - QPointF(12, 12) * scale);
  p.scale(scale, scale);
  QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline());
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // The eyes: 2.2-unit circles at their top-left corners.
  p.drawEllipse(QRectF(7.4, 7.4, 2.2, 2.2));
  p.drawEllipse(QRectF(14.4, 7.4, 2.2, 2.2));
  p.restore();
}

}  // namespace

// Kept as pixels: the header is drawn every frame while a page changes, and
// stroking the outline costs many times its copy.
void CodexTeamTabIcon::paint(QPainter& p, const QRectF& frame, const QColor& color) {
  thread_local PaintCache kept(4);  // the tab's colours: idle, hovered, selected, and one to spare
  kept.paint(p, frame, QString::number(color.rgba(), 16), [&](QPainter& painter) { draw(painter, frame, color); });
}

#include "CodexTeamTabIcon.h"

#include <QPainter>
#include <algorithm>

void CodexTeamTabIcon::paint(QPainter& p, const QRectF& frame, const QColor& color) {
  const double s = std::min(frame.width(), frame.height());
  const QPointF c = frame.center();
  const QPointF lead(c.x(), c.y() - s * 0.22);
  const QPointF left(c.x() - s * 0.3, c.y() + s * 0.24);
  const QPointF right(c.x() + s * 0.3, c.y() + s * 0.24);
  p.save();
  p.setPen(QPen(color, std::max(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(lead, left);
  p.drawLine(lead, right);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(lead, s * 0.2, s * 0.2);
  p.drawEllipse(left, s * 0.16, s * 0.16);
  p.drawEllipse(right, s * 0.16, s * 0.16);
  p.restore();
}

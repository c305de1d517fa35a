#include "BotCanvasView.h"

#include <QPainter>
#include <algorithm>

void BotCanvasView::paint(QPainter& p, const QRectF& frame, double opacity) const {
  if (opacity <= 0) return;
  const QRectF square(frame.left(), frame.top() + particleOverhang_, frame.width(),
                      frame.height() - particleOverhang_);
  const double side = std::min(square.width(), square.height()) * 0.6;
  if (side <= 0) return;
  const QRectF head(square.center().x() - side / 2, square.center().y() - side / 2, side, side);
  p.save();
  p.setOpacity(p.opacity() * opacity);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF5, 0xF6, 0xF8));
  p.drawRoundedRect(head, side * 0.28, side * 0.28);
  p.setBrush(QColor(0x11, 0x12, 0x14));
  const double eyeW = side * 0.14;
  const double eyeH = side * 0.30;
  const double eyeY = head.center().y() - eyeH / 2;
  p.drawRoundedRect(QRectF(head.center().x() - side * 0.22 - eyeW / 2, eyeY, eyeW, eyeH), eyeW / 2, eyeW / 2);
  p.drawRoundedRect(QRectF(head.center().x() + side * 0.22 - eyeW / 2, eyeY, eyeW, eyeH), eyeW / 2, eyeW / 2);
  p.restore();
}

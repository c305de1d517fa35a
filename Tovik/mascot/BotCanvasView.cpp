#include "BotCanvasView.h"

#include <QPainter>
#include <QPainterPath>

BotCanvasView::BotCanvasView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BotCanvasView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The mascot fills 60 % of its canvas, centred.
  const double side = std::min(width(), height()) * 0.6;
  const QRectF head((width() - side) / 2, (height() - side) / 2, side, side);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF5, 0xF6, 0xF8));
  p.drawRoundedRect(head, side * 0.28, side * 0.28);
  p.setBrush(QColor(0x11, 0x12, 0x14));
  const double eyeW = side * 0.14;
  const double eyeH = side * 0.30;
  const double eyeY = head.center().y() - eyeH / 2;
  p.drawRoundedRect(QRectF(head.center().x() - side * 0.22 - eyeW / 2, eyeY, eyeW, eyeH), eyeW / 2, eyeW / 2);
  p.drawRoundedRect(QRectF(head.center().x() + side * 0.22 - eyeW / 2, eyeY, eyeW, eyeH), eyeW / 2, eyeW / 2);
}

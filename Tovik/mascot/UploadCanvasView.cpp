#include "UploadCanvasView.h"

#include <QPainter>
#include <QRectF>

namespace {
QFont labelFont() {
  QFont f;
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  return f;
}
}  // namespace

UploadCanvasView::UploadCanvasView() : text_(QStringLiteral("Drop to keep on the shelf")) {
  text_.setTextFormat(Qt::PlainText);
  text_.prepare(QTransform(), labelFont());
}

void UploadCanvasView::paint(QPainter& p, const QRectF& frame, double opacity) const {
  if (opacity <= 0) return;
  p.save();
  p.setOpacity(p.opacity() * opacity);
  const QRectF target = frame.adjusted(96, 52, -20, -14);
  QPen dashed(QColor(0xF5, 0xF6, 0xF8, 110), 1.5, Qt::DashLine);
  p.setPen(dashed);
  p.setBrush(QColor(255, 255, 255, 14));
  p.drawRoundedRect(target, 14, 14);
  p.setFont(labelFont());
  p.setPen(QColor(0xF5, 0xF6, 0xF8, 200));
  const QSizeF size = text_.size();
  p.drawStaticText(QPointF(target.center().x() - size.width() / 2, target.center().y() - size.height() / 2), text_);
  p.restore();
}

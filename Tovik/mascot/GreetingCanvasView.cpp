#include "GreetingCanvasView.h"

#include <QPainter>
#include <QRectF>

namespace {
QFont greetingFont() {
  QFont f;
  f.setPixelSize(22);
  f.setBold(true);
  return f;
}
}  // namespace

GreetingCanvasView::GreetingCanvasView(Scheduler& scheduler, std::function<void()> onComplete)
    : scheduler_(scheduler), onComplete_(std::move(onComplete)), text_(QStringLiteral("Hello!")) {
  text_.setTextFormat(Qt::PlainText);
  text_.prepare(QTransform(), greetingFont());
}

GreetingCanvasView::~GreetingCanvasView() { pending_.cancel(); }

void GreetingCanvasView::start() {
  if (pending_.isPending()) return;
  pending_ = scheduler_.after(duration, [this] {
    if (onComplete_) onComplete_();
  });
}

void GreetingCanvasView::stop() { pending_.cancel(); }

void GreetingCanvasView::paint(QPainter& p, const QRectF& frame, double opacity) const {
  if (opacity <= 0) return;
  p.save();
  p.setOpacity(p.opacity() * opacity);
  p.setFont(greetingFont());
  p.setPen(QColor(0xF5, 0xF6, 0xF8));
  const QSizeF size = text_.size();
  p.drawStaticText(QPointF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2), text_);
  p.restore();
}

/*
 * Draws the switch from one progress number that springs between 0 and 1 and sets both the knob's
 * place and the colours. The caller passes the flag to follow before paint, which uses a cached
 * picture once the spring has settled.
 */
#include "MiniSwitch.h"

#include <QPainter>
#include <algorithm>

#include "PageStyle.h"
#include "PaintCache.h"

namespace {
constexpr double knob = 12;
constexpr double gap = 2;

QColor blend(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

void MiniSwitch::follow(bool isOn, double now) {
  const double target = isOn ? 1 : 0;
  // Comparing with the target, not the present value, lets follow run at each frame without
  // restarting a spring already on its way.
  if (progress_.target() != target) progress_.animate(target, motion, now);
}

void MiniSwitch::paint(QPainter& p, QPointF at, double now) const {
  // The spring may overshoot; the knob stays in the capsule.
  const double t = std::clamp(progress_.value(now), 0.0, 1.0);
  const QRectF frame(at, QSizeF(width, height));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (isSettled(now)) {
    // At rest a switch is on or off: two pictures.
    static PaintCache drawn(8);
    drawn.paint(p, frame, QString::number(t), [&](QPainter& layer) { paintAt(layer, frame, t); });
  } else {
    paintAt(p, frame, t);
  }
  p.restore();
}

void MiniSwitch::paintAt(QPainter& p, const QRectF& frame, double t) const {
  p.fillPath(PageStyle::capsule(frame), blend(PageStyle::white(0.12), PageStyle::defaultText(), t));
  // The knob travels 28 - 12 - 4 = 12 points, so its left edge goes from 2 to 14 inside the frame.
  const double left = frame.left() + gap + t * (width - knob - 2 * gap);
  p.setPen(Qt::NoPen);
  p.setBrush(blend(PageStyle::rowIcon(), Qt::black, t));
  p.drawEllipse(QRectF(left, frame.top() + gap, knob, knob));
}

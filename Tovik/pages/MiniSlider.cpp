/*
 * Converts between a value and a distance along the track, and draws the slider from that
 * distance. Both conversions keep half a knob free at each end, so on tracks wider than 11 points
 * they undo each other for values in range.
 */
#include "MiniSlider.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "PageStyle.h"
#include "PaintCache.h"

double MiniSlider::knobCentre(double width, double value) const {
  // With range 0 to 10, width 110 and value 5, t is 0.5 and the centre 55. An empty range divides
  // by zero and ends at t = 0.
  double t = (value - lower_) / (upper_ - lower_);
  t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
  return (width - knob) * t + knob / 2;
}

double MiniSlider::valueAt(double width, double p) const {
  double t = p - knob / 2;
  if (width - knob > 1) t /= width - knob;
  t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
  return lower_ + (upper_ - lower_) * t;
}

void MiniSlider::paint(QPainter& p, const QRectF& rect, double value, double opacity) const {
  const double w = rect.width();
  const double mid = rect.center().y();
  const double x = knobCentre(w, value);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double outer = p.opacity();
  p.setOpacity(outer * opacity);
  p.fillPath(PageStyle::capsule(QRectF(rect.left(), mid - 1.5, w, 3)), PageStyle::white(0.12));
  p.fillPath(PageStyle::capsule(QRectF(rect.left(), mid - 1.5, x, 3)), PageStyle::defaultText());
  const QRectF knobRect(rect.left() + x - knob / 2, mid - knob / 2, knob, knob);
  // The opacity goes back to the outer one because the layer applies the slider's own; otherwise
  // the knob would be dimmed twice.
  p.setOpacity(outer);
  // The knob and its shadow are one picture, shown at the slider's opacity
  // (inside it, as the parts overlap).
  static PaintCache knobs(8);
  knobs.paint(p, knobRect.adjusted(-2, -2, 2, 3), QString::number(opacity), [&](QPainter& layer) {
    layer.setOpacity(opacity);
    // A soft shadow one point down: black at 40 %, radius 2.
    for (int i = 2; i >= 1; --i) {
      layer.setPen(Qt::NoPen);
      layer.setBrush(PageStyle::black(0.4 / (i + 1)));
      layer.drawEllipse(knobRect.translated(0, 1).adjusted(-i, -i, i, i));
    }
    layer.setBrush(PageStyle::defaultText());
    layer.drawEllipse(knobRect);
  });
  p.restore();
}

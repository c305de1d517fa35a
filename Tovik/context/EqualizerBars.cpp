/*
 * Draws three bars whose heights are computed from the time alone, so no state is kept between
 * frames.
 */
#include "EqualizerBars.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

namespace {
constexpr std::array rates{7.1, 9.3, 5.7};
constexpr double playingOpacity = 0.9, pausedOpacity = 0.4, pausedLevel = 0.25, minimumBar = 2;
}  // namespace

double EqualizerBars::level(int bar, bool playing, double t) {
  if (!playing) return pausedLevel;
  // The sine's size is mapped to 0.35 to 1, and 1.7 per bar sets the bars apart: at t = 0 bar 0
  // stands at 0.35 and bar 1 near 0.99. `bar` must be 0 to 2, the range of `rates`.
  return std::abs(std::sin(1.7 * bar + t * rates[static_cast<size_t>(bar)])) * 0.65 + 0.35;
}

void EqualizerBars::paint(QPainter& painter, QPointF origin, double height, bool playing, double t) {
  // One fill for the three bars: a fill this small costs mostly what every
  // fill costs.
  QPainterPath bars;
  for (int i = 0; i < 3; ++i) {
    const double h = std::max(minimumBar, height * level(i, playing, t));
    bars.addRoundedRect(QRectF(origin.x() + i * (barWidth + spacing), origin.y() - h, barWidth, h), barWidth / 2,
                        barWidth / 2);
  }
  QColor white(Qt::white);
  white.setAlphaF(playing ? playingOpacity : pausedOpacity);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(bars, white);
  painter.restore();
}

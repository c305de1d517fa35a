#pragma once
// Three level bars that move while music plays; drawn by the now-playing
// page, its home tile and the collapsed island's live activity.

#include <QRectF>

class QPainter;

namespace EqualizerBars {
inline constexpr double barWidth = 2;
inline constexpr double spacing = 1.5;
inline constexpr double frameInterval = 0.05;  // at most 20 frames a second
inline constexpr double width = 3 * barWidth + 2 * spacing;

// A bar's level, 0 to 1, at `t` seconds.
double level(int bar, bool playing, double t);
// The bars, bottom-aligned, their left edge at `origin.x()`, their bottoms
// at `origin.y()`; a full bar is `height` high.
void paint(QPainter& painter, QPointF origin, double height, bool playing, double t);
}  // namespace EqualizerBars

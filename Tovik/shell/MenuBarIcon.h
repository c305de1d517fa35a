#pragma once
// The tray glyph: the mascot's rounded head outline with two eyes, 22 × 16
// points, drawn with QPainter in one colour (trays do not tint icons).

#include <QColor>
#include <QIcon>
#include <QImage>

namespace MenuBarIcon {

inline constexpr double width = 22;
inline constexpr double height = 16;

// The glyph at 1×, 2× and 3× in `color`.
QIcon make(const QColor& color);
// In a colour that stands out against the desktop palette's window colour.
QIcon make();
// One rendering at `scale` device pixels per point, transparent around.
QImage image(const QColor& color, double scale);

}  // namespace MenuBarIcon

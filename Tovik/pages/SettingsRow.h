#pragma once
// A labelled row of the compact settings page, 30 high: an icon in an
// 18-wide box, the label, and a control at the trailing end; and the faint
// divider between rows, which starts under the labels.

#include <QRectF>
#include <QString>

class QPainter;

namespace SettingsRow {
inline constexpr double height = 30;
inline constexpr double iconBox = 18;
inline constexpr double spacing = 10;
inline constexpr double dividerInset = iconBox + spacing;

// Icon and label of a row whose frame is `row`.
void paint(QPainter& painter, const QRectF& row, const QString& icon, const QString& label);
// The divider across `line` (1 high), from its leading inset to its end.
void paintDivider(QPainter& painter, const QRectF& line);
}  // namespace SettingsRow

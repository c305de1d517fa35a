#pragma once
// The agent-team icon of the island's team tab: a small robot, drawn
// in the colour it is given.

#include <QColor>
#include <QRectF>

class QPainter;

namespace CodexTeamTabIcon {
void paint(QPainter& painter, const QRectF& frame, const QColor& color);
}

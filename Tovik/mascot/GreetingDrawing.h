#pragma once
// Drawing the greeting's scene: the card, its particles and the simplified
// robot of a pose, on a painter in canvas coordinates (520 x 150 points).

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QStringView>

#include "GreetingScript.h"

class QPainter;

namespace Greeting {

// The black card behind the robot, in canvas coordinates: a rounded rectangle.
inline QRectF cardRect() { return {10, 36, 500, 104}; }
inline constexpr double cardRadius = 20;
QPainterPath cardPath();
inline constexpr char16_t cardColor[] = u"#050506";

void drawTovik(QPainter& p, const Pose& pose);
void drawHandL(QPainter& p, double hw, double hh, const Pose& pose);
void drawHandR(QPainter& p, double hw, double hh, const Pose& pose);
// The body outline: a superellipse of exponent 3.2 around the origin.
QPainterPath tovikPath(double hw, double hh);
// Rings and streaks at t; nothing once the card and the particles are gone.
void drawParticles(QPainter& p, double t, const Pose& pose);
// Same, within the card's outline.
void drawParticlesOnCard(QPainter& p, double t, const Pose& pose);
QColor gHex(QStringView hex, double alpha);

}  // namespace Greeting

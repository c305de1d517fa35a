#pragma once
// The application's icon: the mascot at rest on a dark rounded tile, as the
// island shows it. Launchers find it in the icon theme under `name`; the
// program's windows carry it too.

#include <QIcon>
#include <QImage>
#include <QString>

class QPainter;

namespace ApplicationIcon {

// The icon's name in the theme, the desktop entry's own id.
inline const QString name = QStringLiteral("io.github.tovik.Tovik");

// Draws the icon into the square of `side` points at the painter's origin.
void paint(QPainter& painter, double side);
// The icon at `pixels` × `pixels`, transparent outside the tile.
QImage image(int pixels);
// The icon from the theme where it is installed, else drawn here.
QIcon make();

}  // namespace ApplicationIcon

#pragma once
// Shapes and colour rules shared by the mascot's drawing passes. Lengths are
// canvas points, y grows downward, angles are radians turning clockwise on
// screen.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <array>
#include <functional>
#include <initializer_list>

#include "BotSprites.h"

class QImage;
class QPainter;

namespace BotDrawing {

// Body radii R at or below which the costly refinements are left out:
// blurred shadows and the finest lines below the first, knit ribs below the
// second.
inline constexpr double smallMascotR = 13;
inline constexpr double tinyMascotR = 12;

// A closed star of five points, starting at the top and going clockwise.
QPainterPath starShape(double outer, double inner);
// The heart of the heart eye and the heart particle, of size n.
QPainterPath heartShape(double n);
// A rounded rectangle whose corner never exceeds half the shorter side.
QPainterPath roundedRect(const QRectF& rect, double radius);
// A rounded rectangle with continuous corners: the straight edges flow into
// the curve without a kink; the radius is limited to half the shorter side.
QPainterPath continuousRect(const QRectF& rect, double radius);
// The system font at a size in the island's points (logical pixels).
QFont uiFont(double points, QFont::Weight weight = QFont::Normal);
// The straight line from one point to the other.
QPainterPath segment(QPointF from, QPointF to);
// The arc about `centre` from one angle to the other in degrees, measured
// clockwise on screen from the positive x axis.
QPainterPath arc(QPointF centre, double radius, double fromDegrees, double toDegrees);

// Red, green and blue of a colour; an invalid colour counts as white.
std::array<double, 3> components(const QColor& color);
QColor fromComponents(const std::array<double, 3>& c, double alpha = 1);
// Each component moved toward white by `amount` (0…1).
QColor lightened(const QColor& color, double amount);
// Each component scaled by `factor`.
QColor scaled(const QColor& color, double factor);
QColor withAlpha(QColor color, double alpha);

// Strokes with mitred joins (limit 10) and no dash; strokeRound with round
// caps.
void stroke(QPainter& p, const QPainterPath& path, const QBrush& brush, double width, Qt::PenCapStyle cap = Qt::FlatCap);
void strokeRound(QPainter& p, const QPainterPath& path, const QBrush& brush, double width);
// strokeRound of a line that recurs from frame to frame, named by `key`
// (with `path` making it): its outline is made once per key and pixel scale,
// flattened as finely as the painter would, and then only filled.
void strokeRoundKept(QPainter& p, const BotSprites::Key& key, const std::function<QPainterPath()>& path,
                     const QBrush& brush, double width);

// The shading of a solid accessory for a mascot of body radius R: a
// diagonal gradient of the colours from the top right to the bottom left of
// the path's box, a faint dark outline and a soft white sheen from the top.
void paintPiece(QPainter& p, const QPainterPath& path, std::initializer_list<QRgb> colours, double R);
// The width of that outline.
double outlineWidth(double R);
// The black shadow a piece casts on the body below it, a little down and to
// the left, blurred on all but small mascots.
void dropShadow(QPainter& p, const QPainterPath& path, double opacity, double R);
// That shadow kept inside `body`.
void shadowOnBody(QPainter& p, const QPainterPath& path, const QPainterPath& body, double opacity, double R);
// The same for a piece that only moves up and down on the body, `shape`
// moved down by `y`: drawn from an image kept per third of a pixel of `y`.
// `key` names the shape and the body.
void shadowOnBody(QPainter& p, BotSprites::Key key, const QPainterPath& shape, double y, const QPainterPath& body,
                  double opacity, double R);

// A glyph in the default sans face, bold or heaviest, of `size` points,
// centred on the origin.
enum class GlyphWeight { bold, heaviest };
void drawCentredGlyph(QPainter& p, const QString& text, double size, const QColor& color, GlyphWeight weight,
                      QPointF centre = {});

// Blurs an image in place by a box blur of `pixels` along rows, then columns.
void boxBlur(QImage& image, int pixels);

// Draws `path` filled with `color`, blurred by a box blur of `radius` points,
// through an offscreen image.
void fillBlurred(QPainter& p, const QPainterPath& path, const QColor& color, double radius);
// The same with any brush; a gradient's coordinates are the path's, so a
// shape drawn about its own origin and moved by the painter reuses its image.
void fillBlurred(QPainter& p, const QPainterPath& path, const QBrush& brush, double radius);

}  // namespace BotDrawing

/*
 * Draws the glyph as vectors in point coordinates and renders it at several pixel densities for
 * one icon. The outline and eyes are placed from the shared width and height, so every scale has
 * the same proportions. Without a given colour, the palette's window lightness picks a light or
 * dark one.
 */
#include "MenuBarIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <cmath>
#include <numbers>

namespace MenuBarIcon {

namespace {

constexpr double lineWidth = 1.5;
constexpr int outlinePoints = 96;
constexpr double exponent = 1 / 1.35;
constexpr double eyeWidth = 2.2;
constexpr double eyeHeight = 2.8;
constexpr double eyeOffset = 3.4;

// A negative base with a fractional exponent gives NaN, so the power is taken of the magnitude and
// the sign put back. At 45 degrees 0.707 becomes about 0.774, which pushes the corners outwards.
double signedPower(double v) { return std::copysign(std::pow(std::abs(v), exponent), v); }

// A superellipse through 97 points, starting at its right end.
QPainterPath outline(double cx, double cy, double rx, double ry) {
  QPainterPath path(QPointF(cx + rx, cy));
  for (int i = 1; i <= outlinePoints; ++i) {
    const double a = static_cast<double>(i) / outlinePoints * 2 * std::numbers::pi;
    path.lineTo(cx + rx * signedPower(std::cos(a)), cy + ry * signedPower(std::sin(a)));
  }
  path.closeSubpath();
  return path;
}

void draw(QPainter& p, const QColor& color) {
  const double cx = width / 2;
  const double cy = height / 2;
  // Half the stroke lies outside the path: rx is 9.25 and ry about 7.14, so with 0.75 of stroke
  // the outline reaches about 7.89 of the 8 points available vertically.
  const double rx = (width - lineWidth) / 2 - 1;
  const double ry = 0.88 * rx / 1.14;
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, lineWidth);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline(cx, cy, rx, ry));
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(cx - eyeOffset - eyeWidth / 2, cy - 1.2, eyeWidth, eyeHeight));
  p.drawEllipse(QRectF(cx + eyeOffset - eyeWidth / 2, cy - 1.2, eyeWidth, eyeHeight));
}

}  // namespace

QImage image(const QColor& color, double scale) {
  QImage img(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)),
             QImage::Format_ARGB32_Premultiplied);
  // Set before the painter opens, so that drawing in points fills the scaled pixels.
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  QPainter p(&img);
  draw(p, color);
  return img;
}

QIcon make(const QColor& color) {
  QIcon icon;
  for (double scale : {1.0, 2.0, 3.0}) icon.addPixmap(QPixmap::fromImage(image(color, scale)));
  icon.setIsMask(true);
  return icon;
}

QIcon make() {
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  return make(window.lightness() < 128 ? QColor(0xF5, 0xF6, 0xF8) : QColor(0x1C, 0x1C, 0x1E));
}

}  // namespace MenuBarIcon

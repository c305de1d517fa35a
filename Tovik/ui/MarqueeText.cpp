#include "MarqueeText.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "DevicePixels.h"

MarqueeText::MarqueeText(const QFont& font, const QColor& color, double now)
    : font_(font), color_(color), start_(now) {
  label_.setTextFormat(Qt::PlainText);
  label_.setPerformanceHint(QStaticText::AggressiveCaching);
}

void MarqueeText::setText(const QString& text, double now) {
  if (text == text_) return;
  // One line: line breaks would make a second line.
  text_ = text;
  QString line = text;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  label_.setText(line);
  line_.key.reset();
  label_.prepare(QTransform(), font_);
  const QFontMetricsF metrics(font_);
  textWidth_ = metrics.horizontalAdvance(line);
  // Not the static text's size: that changes once it is first drawn.
  lineHeight_ = metrics.height();
  start_ = now;
}

void MarqueeText::setHover(bool hover, double now) {
  if (hover == hover_) return;
  if (hover) {
    hoverReturn_.set(offset(now));
    hoverReturn_.animate(0, Motion::easeOut(0.3), now);
  } else {
    start_ = now;
    hoverReturn_.set(0);
  }
  hover_ = hover;
}

bool MarqueeText::hoverIn(const QRectF& box, std::optional<QPointF> at, double now) {
  const bool over = at && box.contains(*at);
  if (over == hover_) return false;
  setHover(over, now);
  return true;
}

double MarqueeText::offset(double now) const {
  if (hover_) return hoverReturn_.value(now);
  if (!scrolling()) return 0;
  const double span = textWidth_ + gap;
  const double period = span / speed + pause;
  const double t = std::fmod(std::max(0.0, now - start_), period);
  return t > pause ? -std::min((t - pause) * speed, span) : 0;
}

double MarqueeText::height() {
  static const double h = [] {
    QFont system;
    system.setPointSizeF(13);
    return 0.9 * QFontMetricsF(system).boundingRect(QStringLiteral("Xg")).height();
  }();
  return h;
}

const QBrush& MarqueeText::fadeBrush(QPointF topLeft, bool left, bool right) {
  if (topLeft == brushOrigin_ && boxWidth_ == brushWidth_ && left == brushLeft_ && right == brushRight_) return brush_;
  brushOrigin_ = topLeft;
  brushWidth_ = boxWidth_;
  brushLeft_ = left;
  brushRight_ = right;
  QColor clear = color_;
  clear.setAlpha(0);
  QLinearGradient g(topLeft.x(), 0, topLeft.x() + boxWidth_, 0);
  const double edge = std::min(0.5, fade / std::max(boxWidth_, 1.0));
  g.setColorAt(0, left ? clear : color_);
  g.setColorAt(edge, color_);
  g.setColorAt(1 - edge, color_);
  g.setColorAt(1, right ? clear : color_);
  brush_ = QBrush(g);
  return brush_;
}

void MarqueeText::paint(QPainter& p, QPointF topLeft, double now) {
  if (text_.isEmpty()) return;
  const double x = offset(now);
  const double h = height();
  const double y = topLeft.y() + (h - lineHeight_) / 2;
  if (!overflows()) {
    p.save();
    p.setFont(font_);
    p.setPen(color_);
    p.drawStaticText(QPointF(topLeft.x() + x, y), label_);
    p.restore();
    return;
  }
  // The text is drawn plainly into a layer over the box's pixels and its
  // edges faded there through a mask: a gradient pen would be placed by
  // Qt's raster engine without the painter's translation when it draws
  // static text, leaving a moved text blank but for a speck.
  const QRectF box = QRectF(topLeft, QSizeF(boxWidth_, h)).adjusted(0, -h, 0, h);
  const QTransform toDevice = p.deviceTransform();
  const QRect pixels = visibleDevicePixels(p, toDevice.mapRect(box));
  if (pixels.isEmpty()) return;
  if (layer_.size() != pixels.size()) layer_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  layer_.setDevicePixelRatio(1);
  layer_.fill(Qt::transparent);
  const QPointF textAt(topLeft.x() + x, y);
  const bool left = x < -0.5;
  QPainter layer(&layer_);
  if (const auto ratio = plainPixelRatio(toDevice)) {
    // On the device's own pixels the text is copied, at whole pixels, from
    // a picture of it drawn once, and its edges faded by a kept mask: laying
    // out and drawing the glyphs anew cost most of a step.
    const QRect whole = toDevice.mapRect(box).toAlignedRect();
    const QPoint origin = whole.topLeft() - pixels.topLeft();
    const QPointF at = toDevice.map(textAt) - QPointF(whole.topLeft());
    const QImage& line = lineFor(*ratio, at.y(), whole.height(), p.renderHints());
    for (const double copy : {0.0, (textWidth_ + gap) * *ratio})
      layer.drawImage(QPoint(origin.x() + int(std::lround(at.x() + copy)) - lineMargin, origin.y()), line);
    layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    layer.drawImage(origin, maskFor(toDevice, whole, topLeft, box, left));
  } else {
    layer.setRenderHints(p.renderHints());
    layer.setWorldTransform(toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
    layer.setFont(font_);
    layer.setPen(color_);
    layer.drawStaticText(textAt, label_);
    layer.drawStaticText(textAt + QPointF(textWidth_ + gap, 0), label_);
    layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    fadeEdges(layer, topLeft, box, left);
  }
  layer.end();
  drawOnDevicePixels(p, layer_, pixels.topLeft());
}

// Only the edges that fade are masked: between them the mask is the opaque
// colour, which leaves the text as it is.
void MarqueeText::fadeEdges(QPainter& layer, QPointF topLeft, const QRectF& box, bool left) {
  const QBrush& mask = fadeBrush(topLeft, left, true);
  const double edge = std::min(fade, boxWidth_ / 2);
  if (color_.alpha() < 255) {
    layer.fillRect(box, mask);
    return;
  }
  if (left) layer.fillRect(QRectF(box.left(), box.top(), edge, box.height()), mask);
  layer.fillRect(QRectF(box.right() - edge, box.top(), edge, box.height()), mask);
}

// One copy of the text on the device's pixels, `lineMargin` pixels from
// the picture's left edge, `rowOffset` pixels below its top as the box's
// pixels have it, `rows` tall.
const QImage& MarqueeText::lineFor(double ratio, double rowOffset, int rows, QPainter::RenderHints hints) {
  const Line key{ratio, rowOffset, rows, int(hints)};
  if (line_.key && line_.key->matches(key)) return line_.image;
  line_.key = key;
  line_.image = QImage(int(std::ceil(textWidth_ * ratio)) + 2 * lineMargin, rows, QImage::Format_ARGB32_Premultiplied);
  line_.image.fill(Qt::transparent);
  QPainter painter(&line_.image);
  painter.setRenderHints(hints);
  painter.setWorldTransform(QTransform::fromScale(ratio, ratio) * QTransform::fromTranslate(lineMargin, rowOffset));
  painter.setFont(font_);
  painter.setPen(color_);
  painter.drawStaticText(QPointF(0, 0), label_);
  return line_.image;
}

// The edge fade over the box's whole pixels, as alpha: opaque but where an
// edge fades.
const QImage& MarqueeText::maskFor(const QTransform& toDevice, const QRect& whole, QPointF topLeft, const QRectF& box,
                                   bool left) {
  const QPointF corner = toDevice.map(topLeft) - QPointF(whole.topLeft());
  const Mask key{toDevice.m11(), corner, whole.size(), boxWidth_, left};
  if (mask_.key && *mask_.key == key) return mask_.image;
  mask_.key = key;
  mask_.image = QImage(whole.size(), QImage::Format_ARGB32_Premultiplied);
  mask_.image.fill(Qt::white);
  QPainter painter(&mask_.image);
  painter.setWorldTransform(toDevice * QTransform::fromTranslate(-whole.left(), -whole.top()));
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  fadeEdges(painter, topLeft, box, left);
  return mask_.image;
}

bool MarqueeText::Line::matches(const Line& other) const {
  return ratio == other.ratio && std::abs(rowOffset - other.rowOffset) < 1e-6 && rows == other.rows &&
         hints == other.hints;
}

#pragma once
// Drawing on the device's own pixels: finding whether a painter's transform
// lets it, and copying a picture made at those pixels back onto them.

#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QPoint>
#include <QRect>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <optional>

// The transform's scale when it is only a move and a screen's pixel ratio (a
// whole number of quarters: 1, 1.25, 1.5, 2 ...); none otherwise, as while
// something scales in, whose every frame would want another picture.
inline std::optional<double> plainPixelRatio(const QTransform& t) {
  if (t.m12() != 0 || t.m21() != 0 || t.m11() <= 0 || t.m11() != t.m22()) return std::nullopt;
  const double quarters = t.m11() * 4;
  if (std::abs(quarters - std::round(quarters)) > 1e-9) return std::nullopt;
  return t.m11();
}

// The pixel ratio to make pictures at for what `painter` draws: its plain
// scale onto the device's pixels, which a layer painted for a device of
// another ratio carries in its transform; else its device's ratio.
inline double pixelRatioOf(QPainter& painter) {
  if (const auto ratio = plainPixelRatio(painter.deviceTransform())) return *ratio;
  return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// From here on the painter's coordinates are the device's pixels, whatever
// its transform was, also where the device lies behind a redirection (a
// widget drawn into an image of another ratio).
inline void useDevicePixels(QPainter& painter) {
  painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
}

// The device pixels of `deviceArea` (in device pixels) that a drawing can
// change: within the device and, unless told otherwise, the painter's clip.
inline QRect visibleDevicePixels(QPainter& painter, const QRectF& deviceArea, bool withinClip = true) {
  if (!painter.device()) return {};
  // What the painter makes of its logical coordinates without a world
  // transform: its pixel ratio, also when a widget is drawn into an image of
  // another ratio.
  painter.save();
  painter.resetTransform();
  const QTransform base = painter.deviceTransform();
  QRect pixels = deviceArea.toAlignedRect();
  pixels &= base.mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height())).toAlignedRect();
  if (withinClip && painter.hasClipping()) pixels &= base.mapRect(painter.clipBoundingRect()).toAlignedRect();
  painter.restore();
  return pixels;
}

// Draws `image` one of its pixels on one of the device's, its top-left pixel
// on device pixel `at`, whatever the painter's transform and the image's
// pixel ratio. Unscaled, the copy takes the raster engine's plain path.
inline void drawOnDevicePixels(QPainter& painter, const QImage& image, QPoint at) {
  const double ratio = image.devicePixelRatio();
  painter.save();
  useDevicePixels(painter);
  painter.setWorldTransform(QTransform::fromScale(ratio, ratio) * QTransform::fromTranslate(at.x(), at.y()) *
                            painter.worldTransform());
  painter.drawImage(QPointF(0, 0), image);
  painter.restore();
}

// The top-left `size` pixels of `kept`, a premultiplied picture reused from
// frame to frame, grown first if it is too small. It grows by a quarter more
// than asked and never shrinks: every page of a new picture faults in on its
// first write, which costs more than the drawing, and a drawing that grows a
// little every frame (a mascot springing) would pay that every frame.
inline QImage keptPixels(QImage& kept, QSize size) {
  if (kept.width() < size.width() || kept.height() < size.height()) {
    const QSize grown(std::max(kept.width(), size.width() + size.width() / 4),
                      std::max(kept.height(), size.height() + size.height() / 4));
    kept = QImage(grown, QImage::Format_ARGB32_Premultiplied);
  }
  return QImage(kept.bits(), size.width(), size.height(), kept.bytesPerLine(), kept.format());
}

// Makes ready to draw a kept picture again where it is out of date: clears
// `area` (in the painter's logical coordinates, widened to whole device
// pixels, so that no seam shows where old and new meet) and clips the
// painter to it.
inline void clearForRedraw(QPainter& painter, const QRectF& area) {
  const QTransform toDevice = painter.deviceTransform();
  const QRectF onPixels = toDevice.inverted().mapRect(QRectF(toDevice.mapRect(area).toAlignedRect()));
  painter.setClipRect(onPixels, Qt::IntersectClip);
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(onPixels, Qt::transparent);
  painter.restore();
}

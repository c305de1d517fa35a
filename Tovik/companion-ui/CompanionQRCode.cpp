/*
 * Encodes text as a one-pixel-per-module image, which tile() then enlarges onto a white square for
 * display.
 */
#include "CompanionQRCode.h"

#include <qrencode.h>

#include <memory>

#include <QPainter>
#include <QPainterPath>

namespace CompanionQRCode {

std::optional<QImage> image(const std::string& text) {
  // Version 0 lets libqrencode pick the smallest symbol that fits; the pointer frees the code on
  // every return path. Only the lowest bit of each data byte says whether the module is black.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!code || code->width <= 0) return std::nullopt;
  const int width = code->width;
  QImage result(width, width, QImage::Format_RGB32);
  for (int y = 0; y < width; ++y)
    for (int x = 0; x < width; ++x)
      result.setPixel(x, y, (code->data[y * width + x] & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return result;
}

QImage tile(const QImage& code, qreal devicePixelRatio) {
  const int points = side + 2 * margin;
  // Sized in device pixels: 132 + 2 * 8 gives 148 points, so 296 pixels at ratio 2. Painting below
  // still uses points.
  QImage result(QSize(points, points) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  result.setDevicePixelRatio(devicePixelRatio);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  square.addRoundedRect(QRectF(0, 0, points, points), radius, radius);
  painter.fillPath(square, Qt::white);
  painter.setClipPath(square);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);  // hard module edges
  painter.drawImage(QRectF(margin, margin, side, side), code);
  return result;
}

}  // namespace CompanionQRCode

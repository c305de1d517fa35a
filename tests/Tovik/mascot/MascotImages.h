#pragma once
// Rendering a mascot engine into an image for pixel checks, and contact
// sheets for a person to look at under the build folder's screenshots/.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <functional>
#include <utility>
#include <vector>

#include "BotEngine.h"

namespace MascotImages {

inline const QColor background(0x0B, 0x0B, 0x0D);

inline QImage render(const BotEngine& engine, QSizeF size, double dpr = 2) {
  QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(background);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  engine.drawAllPasses(p, size);
  return image;
}

// Pixels matching `test` inside `area` (in points).
inline int count(const QImage& image, const std::function<bool(QColor)>& test, QRectF area = {}) {
  const double dpr = image.devicePixelRatio();
  const QRect pixels = area.isNull() ? image.rect() : QRectF(area.topLeft() * dpr, area.size() * dpr).toRect();
  int n = 0;
  for (int y = std::max(0, pixels.top()); y <= std::min(image.height() - 1, pixels.bottom()); ++y)
    for (int x = std::max(0, pixels.left()); x <= std::min(image.width() - 1, pixels.right()); ++x)
      if (test(image.pixelColor(x, y))) ++n;
  return n;
}

inline bool isNotBackground(QColor c) { return c != background; }

// `name` may name a subfolder ("mascot/…"), made as needed.
inline void save(const QImage& image, const QString& name) {
  const QString path = QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/" + name;
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  ASSERT_TRUE(image.save(path)) << name.toStdString();
}

// Labelled cells side by side; each cell `cell` points at `dpr`.
inline QImage sheet(const std::vector<std::pair<QString, QImage>>& cells, int columns, double dpr) {
  QSize cell;
  for (const auto& [label, image] : cells) cell = cell.expandedTo(image.size());
  cell += QSize(0, int(18 * dpr));
  const int rows = (int(cells.size()) + columns - 1) / columns;
  QImage out(cell.width() * columns, cell.height() * rows, QImage::Format_ARGB32);
  out.fill(QColor(0x2B, 0x2D, 0x31));
  QPainter p(&out);
  QFont font;
  font.setPixelSize(int(11 * dpr));
  p.setFont(font);
  for (size_t i = 0; i < cells.size(); ++i) {
    const QPoint at(int(i % columns) * cell.width(), int(i / columns) * cell.height());
    p.setPen(Qt::white);
    p.drawText(QRect(at, QSize(cell.width(), int(16 * dpr))), Qt::AlignCenter, cells[i].first);
    QImage plain = cells[i].second;
    plain.setDevicePixelRatio(1);
    p.drawImage(at + QPoint(0, int(18 * dpr)), plain);
  }
  return out;
}

}  // namespace MascotImages

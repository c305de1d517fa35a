#pragma once
// The large-number layout of the battery and weather tiles: a title, the
// value with its symbol at the right, and a detail line.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

struct HomeMetric {
  QString title;
  QString value;
  QString symbol;
  QString detail;
  QColor tint;

  void paint(QPainter& painter, const QRectF& rect) const;
};

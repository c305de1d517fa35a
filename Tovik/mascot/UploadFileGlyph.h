#pragma once
// The dragged file of the drop animation: a 34 x 42 point page with a folded
// corner (or the file's own icon), carried under the pointer and then drawn
// in 28 bands that narrow like a funnel into the mascot's mouth, with a few
// sparks. Canvas points.

#include <QImage>

#include "UploadFrame.h"

class QPainter;

class UploadFileGlyph {
 public:
  static constexpr double width = 34, height = 42;
  static constexpr int slices = 28;

  // The file as the pointer carries it (suck <= 0) or as it is swallowed;
  // `icon`, when not null, stands in for the drawn page.
  void paint(QPainter& p, const USFrame& f, const QImage& icon);

 private:
  void paintCarried(QPainter& p, const USFrame& f, const QImage& icon) const;
  void paintSwallowed(QPainter& p, const USFrame& f, const QImage& icon);
  void paintSlices(QPainter& p, const USFrame& f, const QImage& icon) const;
  static void paintSparks(QPainter& p, const USFrame& f);

  // Scratch image the bands are drawn into, so that one shadow is cast by
  // the whole funnel; kept between frames.
  QImage layer_;
};

#pragma once
// The dragged file of the drop animation: a 34 x 42 point page with a folded
// corner (or the file's own icon), carried under the pointer and then drawn
// in 28 bands that narrow like a funnel into the mascot's mouth, with a few
// sparks. Canvas points.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include "UploadFrame.h"

class QPainter;

class UploadFileGlyph {
 public:
  static constexpr double width = 34, height = 42;
  static constexpr int slices = 28;

  // The file as the pointer carries it (suck <= 0) or as it is swallowed;
  // `icon`, when not null, stands in for the drawn page.
  void paint(QPainter& p, const USFrame& f, const QImage& icon);
  // Where `paint` may draw for `f`, in canvas points.
  static QRectF bounds(const USFrame& f);

 private:
  // The swallow's bands: band `i` is a stretch of the file's height, drawn
  // in its rectangle (widened by `pad` points a side for the shadow) at its
  // place, moved by `offset`.
  class Funnel {
   public:
    explicit Funnel(const USFrame& f);
    struct Band {
      QRectF rect;
      double from, share;  // of the file's height
    };
    Band band(int i, double pad) const;
    QTransform placeOf(int i, QPointF offset) const;

   private:
    double top_, H_, E_, A_, X_, degrees_, k_;
  };
  void paintCarried(QPainter& p, const USFrame& f, const QImage& icon) const;
  void paintSwallowed(QPainter& p, const USFrame& f, const QImage& icon);
  void prepareFace(const QImage& icon, double dpr);
  void paintSlices(QPainter& p, const USFrame& f, const QImage& image, double pad, QPointF offset) const;
  static void paintSparks(QPainter& p, const USFrame& f);
  // Each spark showing: its centre, radius and colour.
  template <typename Visit>
  static void forEachSpark(const USFrame& f, Visit&& visit);

  // Drawn once per icon and pixel ratio.
  QImage face_, shadow_;
  qint64 faceKey_ = -1;
  double faceDpr_ = 0;
};

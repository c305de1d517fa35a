#pragma once
// The body's shading layers (base gradient, tint, update hint, shade, light)
// composed once into an image and handed out as a brush for the body path.
// Every layer scales with the body's radius, so one image serves every
// size of the same look: the path's edge is rasterised as before, and the
// breath's or an opening's scale only resamples smooth gradients.

#include <QBrush>
#include <QColor>
#include <QImage>

class QPainter;

class BotBodyShading {
 public:
  struct Look {
    QColor top, bottom;  // the base gradient's stops
    QColor tint;         // rises from the bottom; transparent when off
    QColor hint;         // likewise, the update hint
    bool operator==(const Look&) const = default;
  };

  // Fills the body's bounds (±1.14 R by ±0.94 R about its centre, the widest
  // of its morph) for radius `R` at `pixelsPerPoint` device pixels a point.
  QBrush brush(const Look& look, double R, double pixelsPerPoint);

 private:
  Look look_;
  int pixelRadius_ = 0;
  QImage image_;
};

#pragma once
// Parts of the mascot that look the same from frame to frame, only moved,
// squashed or turned (an ear cup, the headphones' band, a knitted cap), are
// drawn once into an image at the screen's pixel density and then copied
// through the painter's transform each frame with smooth resampling: one
// image copy instead of many gradient fills and wide strokes.
//
// The images are kept in one small cache shared by every mascot. It is used
// from whichever thread draws the mascot, one at a time.

#include <QImage>
#include <QRectF>
#include <array>
#include <functional>

class QPainter;

namespace BotSprites {

enum class Part { body, headband, earCup, earCupShadow, hat, hatShadow, umbrella, eye };

// Which part, and everything its picture depends on besides the painter's
// transform: three lengths (for the parts worn on the body, its radius and
// half-axes) and up to three whole-number variants (a side, a step of the
// head's turn...; shadowOnBody uses the last).
struct Key {
  Part part{};
  double R = 0, rx = 0, ry = 0;
  std::array<int, 3> variant{};
  bool operator==(const Key&) const = default;
};

// Device pixels per point of the painter's current transform, rounded up to
// a step of its own so that a mascot that breathes or dances (scaled a few
// per cent each frame) reuses one image instead of making one a frame.
double pixelScale(const QPainter& p);

// Copies `image`, made at `scale` pixels a point, so that its top left
// corner lands on `topLeft` in the painter's current coordinates.
void drawScaled(QPainter& p, QPointF topLeft, const QImage& image, double scale);

// Draws what `paint` draws (in the painter's current coordinates, all of it
// inside `bounds`) from the image kept for `key` at the painter's pixel
// scale, making it first if need be. `paint` must draw the same for the same
// key.
void draw(QPainter& p, const Key& key, const QRectF& bounds, const std::function<void(QPainter&)>& paint);

}  // namespace BotSprites

#pragma once
// The mascot, drawn into a frame by whoever hosts it (the island, the drag
// ghost). For now a still placeholder robot head, so that a person looking
// at the island can tell where the mascot sits.

#include <QRectF>

class QPainter;

class BotCanvasView {
 public:
  // Extra height above the mascot for particles: 40 with a frame 40 points
  // taller than wide, or 0 with a square frame.
  explicit BotCanvasView(double particleOverhang = 0) : particleOverhang_(particleOverhang) {}

  double particleOverhang() const { return particleOverhang_; }

  // Draws into `frame`; the mascot fills 60 % of the square below the
  // overhang.
  void paint(QPainter& painter, const QRectF& frame, double opacity) const;

  // Whether the mascot animates and needs frames at display rate.
  bool isAnimating() const { return false; }

 private:
  double particleOverhang_;
};

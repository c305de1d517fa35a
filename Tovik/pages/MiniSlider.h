#pragma once
// A small slider for a number within a range: a thin track, a fill up to the
// knob and a round knob, 16 high across the width it is given. A press
// anywhere on it moves the value to that point at once, and every drag
// writes the value under the pointer.

#include <QRectF>

class QPainter;

class MiniSlider {
 public:
  static constexpr double height = 16;
  static constexpr double knob = 10;

  MiniSlider(double lower, double upper) : lower_(lower), upper_(upper) {}

  double lower() const { return lower_; }
  double upper() const { return upper_; }

  // The knob's centre from the leading edge for a width and value. A value
  // outside the range (a stored one) draws at the nearer end, one that is
  // not a number at the lower end: the knob and fill stay on the track.
  double knobCentre(double width, double value) const;
  // The value under a pointer `p` points from the leading edge, always
  // within the range. Below 11 points of width the distance is not scaled.
  double valueAt(double width, double p) const;

  // Draws into `rect` (its height is centred on); `opacity` dims it.
  void paint(QPainter& painter, const QRectF& rect, double value, double opacity) const;

 private:
  double lower_;
  double upper_;
};

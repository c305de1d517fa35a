#pragma once
// A transparent window's cut to what it draws, where transparency is not
// shown (X11 without a compositing manager): there the window's clear parts
// would show black, so the window is cut to a shape (the X11 SHAPE
// extension), made at the window's device pixels. With a compositing
// manager the window is left whole. Whether one runs is asked again each
// time the window shows, since one may have come or gone while it was away.

#include <QRegion>

class QPainterPath;
class QWidget;

class WindowShape {
 public:
  explicit WindowShape(QWidget& window);

  // Whether the window is cut to its shape.
  bool cuts() const { return cut_; }
  // The shape, an outline in window coordinates, cut along the window's
  // device pixels; kept for the next time the window shows. An empty shape
  // leaves the cut as it was.
  void set(const QPainterPath& outline);
  // The shape as the window's device pixels.
  void setDevicePixels(const QRegion& pixels);
  // To be called from the window's showEvent.
  void shown();

 private:
  void apply(const QRegion& pixels);

  QWidget& window_;
  bool cut_ = false;
  QRegion shape_;  // device pixels
};

#pragma once
// The island's window: a frameless, transparent 720 × 340 point overlay whose
// top edge sits on the top edge of the chosen screen, centred over the notch.
// The island is drawn at its top centre. The window lets every click through
// to the windows below except while the pointer poll finds the pointer on
// the island (or a drag or pull of it runs); while a button is held, the
// island alone takes the pointer (a drag from elsewhere may come onto it).
// It never takes focus when clicked, only when the hot key opens it or a
// page asks for typing; letting clicks through does not cost it the keys it
// has.

#include <QRect>
#include <QRectF>
#include <QWidget>

#include "WindowShape.h"

class AppState;
class QPainterPath;

class IslandPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int panelWidth = 720;
  static constexpr int panelHeight = 340;

  explicit IslandPanel(AppState& state);

  double notchWidth = 184;
  double notchHeight = 32;

  // The island's rectangle in the panel (origin top-left, y downwards): the
  // target size of the current mode and page, centred and top-aligned.
  QRectF currentIslandFrame(double nw, double nh) const;

  // Where the window takes the pointer, in its coordinates: clicks pass
  // through everywhere else (and everywhere while the area is empty).
  void setInputArea(const QRect& area);
  const QRect& inputArea() const { return inputArea_; }
  bool ignoresMouseEvents() const { return inputArea_.isEmpty(); }

  // Where transparency is not shown (X11 without a compositing manager) the
  // window is cut to the island's outline.
  bool cutsToShape() const { return shape_.cuts(); }
  void setShape(const QPainterPath& outline);

  // The hot key and a page that takes typing make the panel the key window;
  // the island gives the keyboard back when it closes.
  void makeKey();
  void resignKey();
  bool isKey() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AppState& state_;
  QRect inputArea_;
  WindowShape shape_;
};

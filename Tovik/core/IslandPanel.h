#pragma once
// The island's window: a frameless, transparent 720 × 340 point overlay whose
// top edge sits on the top edge of the chosen screen, centred over the notch.
// The island is drawn at its top centre; everywhere else the window lets
// clicks through to the windows below (its input region is the island).
// It never takes focus when clicked, only when a page asks for typing.

#include <QRectF>
#include <QWidget>
#include <functional>

class AppState;

class IslandPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int panelWidth = 720;
  static constexpr int panelHeight = 340;
  // The pointer counts as on the island this far outside its outline.
  static constexpr double hitMargin = 6;

  explicit IslandPanel(AppState& state);

  double notchWidth = 184;
  double notchHeight = 32;

  // The island's rectangle in the panel (origin top-left, y downwards): the
  // target size of the current mode and page, centred and top-aligned.
  QRectF currentIslandFrame(double nw, double nh) const;

  // Sets the input region to the island's rectangle grown by the hit margin.
  void updateInputRegion();

  // A page that takes typing makes the panel the key window; the island
  // gives it up when it closes.
  void makeKey();
  void resignKey();

  // Told when the pointer enters (true) or leaves (false) the input region.
  std::function<void(bool)> onPointerInside;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  AppState& state_;
};

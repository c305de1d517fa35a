#pragma once
// The mascot pulled out of the island: a small borderless window (the ghost)
// that pops out of the notch, follows the pointer anywhere on the screen and,
// let go, is thrown with the pointer's speed, glides briefly and springs back
// to its place in the island, shrinking as it arrives. While it exists the
// island's own mascot is hidden (AppState::isDraggingBot).

#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

#include "Scheduler.h"

class AppState;
class NotificationCenter;
class QImage;
class QRegion;
class QWidget;
class GhostBotView;

class IslandDragGhost {
 public:
  static constexpr double side = 40 / 0.6;        // points
  static constexpr double trailSpan = 0.1;         // seconds of dragging that set the throw
  static constexpr double maxThrowSpeed = 2600;    // points per second
  static constexpr double freeFlight = 0.22;       // seconds before the spring pulls
  static constexpr double longestFlight = 2.5;     // seconds

  // `home` tells where the mascot sits in the island now (global).
  IslandDragGhost(AppState& state, Scheduler& scheduler, NotificationCenter& notifications,
                  std::function<QPointF()> home);
  ~IslandDragGhost();

  // The screen a point lies on, for keeping the ghost on it; the app asks Qt.
  std::function<QRectF(QPointF)> screenBounds;

  // Lifts a ghost at the pointer; a ghost still flying home is removed first.
  void show(QPointF pointer);
  // Moves the ghost to the pointer and remembers the last 0.1 s of the way.
  void follow(QPointF pointer);
  // Throws the ghost home.
  void tossHome();
  // Removes the ghost.
  void hide();

  bool exists() const { return window_ != nullptr; }
  bool isFlying() const { return flight_.isPending(); }
  // The ghost window's frame (global), and its view.
  QRectF frame() const;
  QWidget* window() const;
  // Where no compositing manager shows transparency, the ghost's window is
  // cut to the pixels of its picture (device pixels) that show at `fade`
  // (0 to 1): all of its opaque ones at 1, none at 0.
  static QRegion shapeOf(const QImage& picture, double fade);
  // What the cut window shows of its picture: each pixel's own colour, opaque.
  static QImage opaqueColours(const QImage& picture);
  // The throw's starting speed, for tests.
  QPointF throwVelocity() const { return throwVelocity_; }

 private:
  void tick();
  void place(QPointF centre, double scale);

  AppState& state_;
  Scheduler& scheduler_;
  NotificationCenter& notifications_;
  std::function<QPointF()> home_;
  std::unique_ptr<GhostBotView> window_;
  std::vector<std::pair<QPointF, double>> trail_;
  ScheduledWork flight_;
  QPointF pos_;
  QPointF velocity_;
  QPointF throwVelocity_;
  QRectF bounds_;
  double start_ = 0;
  double lastTick_ = 0;
};

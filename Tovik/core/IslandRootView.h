#pragma once
// The view the island panel hosts: it fills the panel and draws the island
// (IslandContainer) centred at its top. It draws at display rate only while
// something moves and the app is active, ticks the countdown bar while the
// island is open, and forwards the pointer to the header's controls.

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "IslandContainer.h"
#include "IslandTeamBadge.h"
#include "Published.h"
#include "Scheduler.h"

class AppState;
class IslandPanel;
class IslandRuntimeActivity;
class NotificationCenter;

class IslandRootView : public QWidget {
  Q_OBJECT
 public:
  IslandRootView(AppState& state, IslandPanel& panel, IslandRuntimeActivity& activity, Scheduler& scheduler,
                 NotificationCenter& notifications, QWidget* parent);
  ~IslandRootView() override;

  IslandContainer& container() { return container_; }
  // Catches up with the store now (normally done one turn of the event loop
  // after a change). The open content is drawn anew only when something it
  // shows changed: opening and closing reuse it.
  void sync();
  // The controls of the settled current page, in this view's coordinates
  // (IslandAccessibility publishes them).
  std::vector<IslandPage::Control> pageControls() { return container_.pageControls(scheduler_.now()); }
  // The team badge over the resting island's wing.
  IslandTeamBadge& teamBadge() { return badge_; }
  // Whether frames are being drawn at display rate.
  bool isDrawingFrames() const { return frames_.isPending(); }
  // The island has caught up with the store and was last drawn at rest:
  // nothing but the living mascot moves.
  bool isSettled() const { return !syncQueued_ && paintedAtRest_; }
  AppState& appState() const { return state_; }

  // A header control (see IslandHeader::controlAt) in this view's
  // coordinates while it shows, and pressing it as a click does.
  std::optional<QRectF> headerControlFrame(int control) const;
  void activateHeaderControl(int control);
  // A menu of the island is on screen: one a page opened on a secondary
  // click, or one opened from a page's widgets (the Team page's
  // "Approvals"); it may hang outside the island.
  bool menuShown() const { return shownMenu() != nullptr; }
  // The island's menus go with the island or its page.
  void closeMenus();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // `content`: the change concerns what the open content shows.
  void storeChanged(bool content);
  void planFrames(double now);
  void planDisplayFrames(double now);
  void planCountdown();
  void updateShape(double now);
  void repaintIsland();
  void planPageRedraw(double now);
  void placePageWidget(double now);
  void wingChanged();
  void wingTick();
  void placeTeam(double now);
  void planWingRedraw(double now);
  void followPageMenu();
  QWidget* shownMenu() const;

  AppState& state_;
  IslandPanel& panel_;
  IslandRuntimeActivity& activity_;
  Scheduler& scheduler_;
  IslandContainer container_;
  IslandTeamBadge badge_;
  ScheduledWork wingRedraw_;
  ScheduledWork frames_;
  int frameRate_ = 0;
  std::optional<double> lastWingStep_;  // the wing's step the last frame or tick asked for
  ScheduledWork countdown_;
  ScheduledWork pageRedraw_;
  // The settled page's widget, laid over it; the page may go (and take its
  // widget) before the next placement.
  QPointer<QWidget> pageWidget_;
  // The menu a page popped up on a secondary click, which has no parent.
  QPointer<QMenu> pageMenu_;
  bool pagePressed_ = false;
  bool syncQueued_ = false;
  bool contentStale_ = true;
  QRectF lastBounds_;
  bool lastFrameMascotOnly_ = false;
  bool layerQueued_ = false;  // a page's layer is to be drawn after this frame
  bool paintedAtRest_ = false;
  IslandShape lastShape_;
  double lastShapeRatio_ = 0;
  std::optional<QPointF> pressedAt_;
  std::vector<Subscription> subscriptions_;
};

#pragma once
// Owns the island's panel and what makes it behave: the hover state machine,
// the screen choice and notch measurement, the panel's set-up with its views
// and file-drag callbacks, and the operations that open, close and resize the
// island. The app creates one at start-up and keeps it until it quits.

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "IslandDisplayObserver.h"
#include "IslandDisplaySnapshot.h"
#include "IslandMode.h"
#include "IslandStateMachine.h"
#include "IslandView.h"
#include "NotificationCenter.h"
#include "Published.h"

class AppState;
class FileDropView;
class IslandPanel;
class IslandRootView;
class Scheduler;

class IslandWindowController : public QObject {
  Q_OBJECT
 public:
  using DisplayProvider = std::function<std::vector<IslandDisplaySnapshot>()>;

  // The app's controller: the desktop's screens, the process's notification
  // centres, the shared store and the Qt event loop's clock.
  IslandWindowController();
  // `displayNotifications` posts screen changes, `workspaceNotifications`
  // wake; `notifications` carries the app's own "tovik.…" names.
  IslandWindowController(DisplayProvider displayProvider, NotificationCenter& displayNotifications,
                         NotificationCenter& workspaceNotifications, AppState& state, Scheduler& scheduler,
                         NotificationCenter& notifications);
  ~IslandWindowController() override;

  // One snapshot per screen Qt lists, in its order. Linux reports no camera
  // housing, so every screen gets the fallback notch.
  static std::vector<IslandDisplaySnapshot> displaySnapshots();

  IslandPanel* islandPanel() const { return panel_.get(); }
  IslandStateMachine& fsm() { return fsm_; }
  double notchW() const { return notchW_; }
  double notchH() const { return notchH_; }

  // Opens the island on a page; switches the page when it is already open.
  void expand(IslandView page);
  // Closes the island.
  void collapse();
  // Shows the panel while a screen holds the island; otherwise remembers to
  // show it when one returns.
  void showWindow();

  // Pages that never close because the pointer left.
  bool staysOpen(IslandView view) const;
  // A point of the panel in the open island's content coordinates (origin
  // at the top-left of a 520-point-wide island centred in the panel).
  QPointF windowToIsland(QPointF p) const;

  // How long the open island waits after the pointer left; infinite: never.
  double leaveDelay() const;

 private:
  void setupPanel();
  void wireFSM();
  void observeIslandRequests();
  void subscribe();
  void refreshDisplay();
  void forgetPointerHistory();
  void setMode(IslandMode mode);
  void nowPlayingOrMeetingChanged();

  AppState& state_;
  NotificationCenter& notifications_;
  DisplayProvider displayProvider_;
  std::unique_ptr<IslandPanel> panel_;
  IslandRootView* rootView_ = nullptr;
  FileDropView* fileDrop_ = nullptr;
  IslandStateMachine fsm_;

  double notchW_ = 184;
  double notchH_ = 32;
  bool restoreAfterDisplayLoss_ = false;
  double stickyCloseDelay_ = 15;
  std::optional<IslandView> openingView_;

  // Pointer history, reset whenever the island moves to another place.
  bool wasInIsland_ = false;
  bool wasInHoverZone_ = false;
  double cursorSpeed_ = 0;
  std::optional<std::pair<QPointF, double>> lastMouseSample_;
  QSizeF scrollTravel_;
  bool scrollGestureUsed_ = false;
  // A mascot drag or a pull keeps the island open.
  bool inAttachDrag_ = false;
  std::optional<QPointF> pullStart_;

  // Last delivered pair of the now-playing and next-meeting subscription.
  std::optional<bool> lastHasTrack_;
  std::optional<std::optional<QString>> lastMeetingID_;

  // Released first: nothing they call may outlive the panel.
  std::vector<Subscription> subscriptions_;
  std::vector<std::unique_ptr<IslandDisplayObserver>> displayObservers_;
  std::vector<NotificationCenter::Token> requestObservers_;
};

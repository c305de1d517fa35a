#pragma once
// Owns the island's panel and what makes it behave: the hover state machine,
// the 60 Hz pointer poll, the keys, clicks, scrolling and pulling, the
// mascot's petting, drag ghost and dizzy reaction, the screen choice and
// notch measurement, and the operations that open, close and resize the
// island. The app creates one at start-up and keeps it until it quits.
//
// Its member functions live in one file per concern: the panel, display and
// opening (IslandWindowController.cpp), the pointer poll and the state
// machine's wiring (IslandPointerPoll.cpp), keys, scrolling, pressing and
// pulling (IslandGestures.cpp), and the mascot's reactions
// (IslandMascotReactions.cpp).

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "DesktopInput.h"
#include "IslandDisplayObserver.h"
#include "IslandDisplaySnapshot.h"
#include "IslandMode.h"
#include "IslandStateMachine.h"
#include "IslandView.h"
#include "NotificationCenter.h"
#include "Published.h"
#include "ScrollSample.h"

class AppEventMonitor;
class AppState;
class FileDropView;
class IslandDragGhost;
class IslandPanel;
class IslandRootView;
class IslandRuntimeActivity;
class Scheduler;

class IslandWindowController : public QObject {
  Q_OBJECT
 public:
  using DisplayProvider = std::function<std::vector<IslandDisplaySnapshot>()>;

  // The app's controller: the desktop's screens and input, the process's
  // notification centres, the shared store and the Qt event loop's clock.
  IslandWindowController();
  // `displayNotifications` posts screen changes, `workspaceNotifications`
  // wake; `notifications` carries the app's own "tovik.…" names; `input`
  // reports the pointer and other applications' events.
  IslandWindowController(DisplayProvider displayProvider, NotificationCenter& displayNotifications,
                         NotificationCenter& workspaceNotifications, AppState& state, Scheduler& scheduler,
                         NotificationCenter& notifications, DesktopInput& input = DesktopInput::shared(),
                         IslandRuntimeActivity* activity = nullptr);
  ~IslandWindowController() override;

  // One snapshot per screen Qt lists, in its order. Linux reports no camera
  // housing, so every screen gets the fallback notch.
  static std::vector<IslandDisplaySnapshot> displaySnapshots();

  IslandPanel* islandPanel() const { return panel_.get(); }
  IslandRootView* rootView() const { return rootView_; }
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
  // Registers the hot key from the store's preferences again (after the
  // hot-key recorder saved new ones).
  void refreshHotKey();
  // Lets the hot key reach the app's windows as an ordinary press (while it
  // is being recorded anew), then takes it again.
  void pauseHotKey(bool paused);

  // Pages that never close because the pointer left.
  bool staysOpen(IslandView view) const;
  // A point of the panel in the open island's content coordinates (origin
  // at the top-left of a 520-point-wide island centred in the panel).
  QPointF windowToIsland(QPointF p) const;
  // How long the open island waits after the pointer left; infinite: never.
  double leaveDelay() const;

  // One pointer poll; the poll timer runs it 60 times a second, twice a
  // second while nothing moves.
  void pollFrame();
  bool pollsAtDisplayRate() const { return pollingFast_; }
  // Whether a point of the panel lies on the mascot as placed now.
  bool isBotHit(QPointF panelPoint) const;
  // Where the mascot sits in the island, in global coordinates.
  QPointF tovikHomeOnScreen() const;

  // The tab bar's pages, and the tab of a page (none for pages without one).
  static constexpr std::array<IslandView, 6> tabs{IslandView::overview,  IslandView::upload,
                                                  IslandView::clipboard, IslandView::agents,
                                                  IslandView::teleprompter, IslandView::settings};
  static std::optional<int> tabOf(IslandView view);
  // Whether an upward swipe may close the island on this page.
  static bool canCloseWithScroll(IslandView view, int64_t workerCount, bool reviewVisible);
  // The island's own keys; true when the key was used.
  bool handleIslandKey(uint16_t keyCode, bool hasCommandKeys);
  void handleScroll(const ScrollSample& sample);

  // What the pointer poll and the gestures last found, for tests.
  double cursorSpeed() const { return cursorSpeed_; }
  bool wasInIsland() const { return wasInIsland_; }
  bool wasInHoverZone() const { return wasInHoverZone_; }
  bool botHovering() const { return botHovering_; }
  bool inAttachDrag() const { return inAttachDrag_; }
  std::optional<QPointF> pullStart() const { return pullStart_; }
  IslandDragGhost& dragGhost() { return *ghost_; }

 private:
  void setupPanel();
  void wireFSM();
  void observeIslandRequests();
  void subscribe();
  void refreshDisplay();
  void forgetPointerHistory();
  // A file drag is no longer over the island: the drop card stops inviting.
  void fileDragLeft();
  void setMode(IslandMode mode);
  void nowPlayingOrMeetingChanged();
  void setPanelShown(bool shown);
  void followTyping(IslandView view);

  // Pointer poll and mascot hover (IslandPointerPoll.cpp).
  void startPolling();
  void wakePolling();
  void followPollActivity(const DesktopInput::Pointer& pointer, const QRectF& island);
  void botHoverIn(QPointF mousePos);
  void scheduleLoveTimer();
  struct MascotSpot {
    double x, y, diameter;
  };
  MascotSpot mascotSpot() const;

  // Keys, scrolling, presses and pulls (IslandGestures.cpp).
  void startKeyMonitor();
  void showTab(int tab);
  void globalKeyDown(const DesktopInput::KeyPress& key);
  void pressed(QPointF global);
  void dragged(QPointF global);
  void released();
  void releaseGhost();
  void clickOutside();
  void updatePull(double rawDrag);
  void endPull();
  IslandView openingPage() const;

  // Mascot reactions (IslandMascotReactions.cpp).
  void handleDizzy();

  AppState& state_;
  Scheduler& scheduler_;
  NotificationCenter& notifications_;
  DesktopInput& input_;
  IslandRuntimeActivity& activity_;
  DisplayProvider displayProvider_;
  std::unique_ptr<IslandPanel> panel_;
  IslandRootView* rootView_ = nullptr;
  FileDropView* fileDrop_ = nullptr;
  IslandStateMachine fsm_;
  std::unique_ptr<IslandDragGhost> ghost_;
  std::unique_ptr<AppEventMonitor> localEvents_;

  double notchW_ = 184;
  double notchH_ = 32;
  bool restoreAfterDisplayLoss_ = false;
  double stickyCloseDelay_ = 15;
  std::optional<IslandView> openingView_;
  // Why the panel has the keyboard while the island is open: a page's text
  // fields, the hot key (for the island's own keys), or both.
  bool typingHoldsKeyboard_ = false;
  bool hotKeyHoldsKeyboard_ = false;
  bool mailHandingOff_ = false;  // the mail page hands its message over

  // Pointer history, reset whenever the island moves to another place.
  bool wasInIsland_ = false;
  bool wasInHoverZone_ = false;
  double cursorSpeed_ = 0;
  std::optional<std::pair<QPointF, double>> lastMouseSample_;
  QSizeF scrollTravel_;
  bool scrollGestureUsed_ = false;

  // The mascot under the pointer.
  bool botHovering_ = false;
  ScheduledWork botHoverTimer_;
  ScheduledWork winkTimer_;
  QPointF botHoverStartPos_;
  double lastLoveTime_ = 0;
  ScheduledWork confusedRecoveryTimer_;

  // Presses, drags and pulls.
  std::optional<QPointF> attachDragStart_;
  std::optional<QPointF> pullStart_;
  bool pullPastClose_ = false;
  bool pendingIslandClick_ = false;
  bool inAttachDrag_ = false;

  ScheduledWork frameTimer_;
  bool pollingFast_ = false;
  int stillPolls_ = 0;
  std::optional<std::pair<DesktopInput::Pointer, QRectF>> lastPoll_;

  // Last delivered pair of the now-playing and next-meeting subscription.
  std::optional<bool> lastHasTrack_;
  std::optional<std::optional<QString>> lastMeetingID_;

  // Released first: nothing they call may outlive the panel.
  std::vector<Subscription> subscriptions_;
  std::vector<std::unique_ptr<IslandDisplayObserver>> displayObservers_;
  std::vector<NotificationCenter::Token> requestObservers_;
};

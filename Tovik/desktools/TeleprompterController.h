#pragma once
// Presents and hides the teleprompter through the island, runs its scroll
// timer, and holds the hide hot key Ctrl+Alt+Super+H from every application
// while it is presented. The shell asks it to present (menu entry,
// "tovik.openTeleprompter") and tells it whether the island shows the
// teleprompter page; the island opens and closes through the two callbacks.
//
// The timer (1/60 s) exists exactly while presented, playing and the island
// is active, and is made anew at every change of those, so time spent
// inactive is never scrolled through. Each tick advances by the time since
// the last one on the monotonic clock, at most 0.1 s: a stall never makes
// the text jump. Main thread only.

#include <QString>
#include <functional>

#include "DesktopInput.h"
#include "Published.h"
#include "Scheduler.h"

class TeleprompterModel;

class TeleprompterController {
 public:
  // Everything the controller reaches outside itself.
  struct Services {
    DesktopInput* input = nullptr;        // the hide hot key
    Scheduler* scheduler = nullptr;           // the scroll timer
    Published<bool>* islandActive = nullptr;  // the island can be seen
    std::function<double()> uptime;           // seconds on the monotonic clock
  };

  static constexpr double tickInterval = 1.0 / 60;
  static constexpr double longestStep = 0.1;  // seconds scrolled per tick at most
  // Ctrl+Alt+Super+H.
  static const DesktopInput::KeyPress hideKey;
  static const QString shortcutUnavailable;

  TeleprompterController(TeleprompterModel& model, Services services);
  ~TeleprompterController();
  TeleprompterController(const TeleprompterController&) = delete;
  TeleprompterController& operator=(const TeleprompterController&) = delete;

  std::function<void()> onPresent;
  std::function<void()> onHide;

  // Opens the teleprompter: editing when there is nothing to read.
  void present();
  // Follows the island: presented exactly while it shows the teleprompter.
  void setPresented(bool presented);

  bool isPresented() const { return presented_; }
  bool holdsHideKey() const { return hideGrab_ != 0; }
  bool timerRuns() const { return timer_.isPending(); }

 private:
  void configureTimer();
  void tick();
  void registerHideShortcut();
  void releaseHideShortcut();
  void hide();

  TeleprompterModel& model_;
  Services services_;
  bool presented_ = false;
  ScheduledWork timer_;
  double lastTick_ = 0;
  DesktopInput::GrabId hideGrab_ = 0;
  Subscription playing_;
  Subscription active_;
};

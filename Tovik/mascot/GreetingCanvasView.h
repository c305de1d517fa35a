#pragma once
// The launch greeting shown in the open island: a 4.65-second scripted
// greeting of the robot on a black card, with two sounds on cue. It reports
// itself finished through `onComplete` (once per appearance). When the island
// leaves the greeting early, `interrupt` cuts it: the robot shrinks within
// 0.34 s into the left end of the resting island, and the pending sounds and
// completion are cancelled.
//
// Time is the scheduler's monotonic clock, so a change of the wall clock
// cannot jump the script; the three cues are cancellable scheduled items and
// fire on time whether or not frames are drawn. Main thread only.

#include <QString>
#include <functional>

#include "GreetingScript.h"
#include "Scheduler.h"

class QPainter;
class QRectF;

class GreetingCanvasView {
 public:
  struct Services {
    Scheduler* scheduler = nullptr;
    // Plays a named sound effect.
    std::function<void(const QString&)> playSound;
    // The greeting has played to its end.
    std::function<void()> onComplete;
  };
  static constexpr const char* greetSound = "new-greet";
  static constexpr const char* blipSound = "new-blip";

  explicit GreetingCanvasView(Services services);
  ~GreetingCanvasView();
  GreetingCanvasView(const GreetingCanvasView&) = delete;
  GreetingCanvasView& operator=(const GreetingCanvasView&) = delete;

  // Shown: the greeting starts over from its beginning. Showing it again
  // while it is shown changes nothing.
  void appear();
  // Hidden: its pending cues are cancelled; a cut still being drawn runs out.
  void disappear();
  bool isShown() const { return shown_; }

  // The island left the greeting state: the first cut of an appearance
  // counts, later ones move nothing.
  void interrupt();
  // The pointer entered the island: a cut made at or after 4.9 s is undone.
  void hover();

  // Seconds since the greeting started, and the cut time (never: not cut).
  double elapsed(double now) const { return now - startTime_; }
  double cutTime() const { return tc_; }
  bool isCut() const { return tc_ != Greeting::never; }
  // The cut has been made and the robot is still on its way.
  bool isShrinking(double now) const;
  // Frames are wanted at `now`.
  bool isAnimating(double now) const;

  // One frame: finishes the greeting if its time has come before the job,
  // then draws the scene at `now` into the 520 x 150 canvas at `frame`,
  // shrinking toward a resting island of notch size nw x nh.
  void paint(QPainter& painter, const QRectF& frame, double now, double nw, double nh);

 private:
  void scheduleWorks();
  void cancelWorks();
  void fireGreetComplete();
  void paintScene(QPainter& painter, double t, const Greeting::Pose& pose) const;

  Services services_;
  bool shown_ = false;
  double startTime_ = 0;
  double tc_ = Greeting::never;
  bool greetFired_ = false;
  ScheduledWork soundWork1_, soundWork2_, doneWork_;
};

#pragma once
// The shared model of the file-drop animation: where a file drag entered and
// moves over the open island, whether the animation runs, the timeline of one
// drop, and a small spring simulation that lets the mascot follow the pointer.
// It owns no drawing: the upload canvas steps it and samples it as a USFrame
// every frame.
//
// Instants are seconds on the scheduler's monotonic clock, so a change of the
// wall clock can neither freeze nor jump a drop. Points are the upload
// canvas's (520 x 160, origin top-left, y downwards), which are the open
// island's content coordinates. Main thread only.

#include <QUuid>
#include <memory>
#include <optional>

#include "UploadFrame.h"

class Scheduler;

class UploadSequenceEngine {
 public:
  static UploadSequenceEngine& shared();
  // On the app's scheduler.
  UploadSequenceEngine();
  explicit UploadSequenceEngine(Scheduler& scheduler);
  UploadSequenceEngine(const UploadSequenceEngine&) = delete;
  UploadSequenceEngine& operator=(const UploadSequenceEngine&) = delete;

  // Timeline instants, seconds.
  static constexpr double choosingStart = 1.55;
  static constexpr double dropStart = 1.95;
  // While choosing, the frame stands still one simulation step before the drop.
  static constexpr double choosingFrozenAt = dropStart - 1.0 / 240;
  static constexpr double progressLead = 3.25;  // P = lead + upload duration
  static constexpr double capShare = 0.9;       // the timeline waits at 0.9 D + lead until saved
  // The simulation never steps further than this, whatever the display rate.
  static constexpr double maxStep = 1.0 / 240;
  // The file card's done action clears the engine this much later.
  static constexpr double finishDelay = 0.22;

  double now() const;

  // A file drag entered the island at a point of the open island's content,
  // or a drop arrived without one: choosing restarts.
  void enterZone(double x, double y);
  // The drag moved to that point; also measures the pointer's speed.
  void updateCursor(double x, double y);
  // The files were dropped: the swallow starts and waits at the cap until
  // `confirmSaved` with the returned id.
  QUuid performDrop(double uploadDuration);
  // The copies are saved: the timeline goes on from where it stands. A stale
  // id, or no drop, changes nothing.
  void confirmSaved(const QUuid& id);
  // The timeline's time at a monotonic instant; 0 while inactive.
  double tRef(double now) const;
  double tRef() const { return tRef(now()); }
  // The person is done with the file card: the sequence ends shortly after,
  // unless a newer drop has started by then.
  void finishChoosing();
  // Ends the sequence.
  void clear();

  // One integration step of the springs, tilt and mouth.
  void stepOnce(double dt);
  // Steps the simulation in steps of at most `maxStep` until it reaches
  // timeline time t, catching up in a burst after a stall.
  void advance(double t);
  // The saving bar's fill at timeline time t for an upload of that duration.
  static double progressAt(double t, double uploadDuration);
  // The animation's outputs at timeline time t.
  USFrame computeFrame(double t) const;
  // What to draw at a monotonic instant: the simulation advanced to it and
  // sampled, or the idle frame while inactive.
  USFrame frameAt(double now);

  bool isActive = false;
  std::optional<double> dropWallTime;  // monotonic instant the drop timeline counts from
  std::optional<QUuid> dropID;
  bool saveConfirmed = false;
  double uploadDuration = 2.4;
  double entryWallTime = 0;
  USSimState sim;

  double cursorX() const { return cursorX_; }
  double cursorY() const { return cursorY_; }
  double cursorSpeed() const { return cursorSpeed_; }

 private:
  void stepFollow(double dt);
  void stepMouth(double dt, bool dropped);

  Scheduler& scheduler_;
  double cursorX_ = 600, cursorY_ = 280;
  double prevCursorX_ = 600, prevCursorY_ = 280;
  double prevCursorTime_ = 0;
  double cursorSpeed_ = 0;
  // Delayed clearing holds this weakly, so it never outlives the engine.
  std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

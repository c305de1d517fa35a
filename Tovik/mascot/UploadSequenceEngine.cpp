/*
 * Maps the scheduler's clock onto the drop's timeline and steps the spring simulation along it.
 * Choosing counts from the zone's entry and a drop from its own instant; each frame advances `sim`
 * to the mapped time before sampling it, so `sim.t` and `tRef` have to agree.
 */
#include "UploadSequenceEngine.h"

#include <algorithm>
#include <cmath>

#include "QtScheduler.h"

UploadSequenceEngine& UploadSequenceEngine::shared() {
  // Never deleted, so it outlasts the destruction of other statics at exit.
  static auto* engine = new UploadSequenceEngine();
  return *engine;
}

UploadSequenceEngine::UploadSequenceEngine() : UploadSequenceEngine(QtScheduler::shared()) {}

UploadSequenceEngine::UploadSequenceEngine(Scheduler& scheduler) : scheduler_(scheduler) {}

double UploadSequenceEngine::now() const { return scheduler_.now(); }

void UploadSequenceEngine::enterZone(double x, double y) {
  const double t = now();
  cursorX_ = prevCursorX_ = x;
  cursorY_ = prevCursorY_ = y;
  prevCursorTime_ = t;
  cursorSpeed_ = 0;
  sim = USSimState{};
  // Equals `choosingStart`, where `tRef` begins.
  sim.t = sim.entered = dropStart - 0.4;
  entryWallTime = t;
  dropWallTime.reset();
  saveConfirmed = false;
  dropID.reset();
  isActive = true;
}

void UploadSequenceEngine::updateCursor(double x, double y) {
  const double t = now();
  const double elapsed = t - prevCursorTime_;
  // Samples closer together than a millisecond say nothing about speed.
  if (elapsed > 0.001) {
    cursorSpeed_ = std::hypot(x - prevCursorX_, y - prevCursorY_) / elapsed;
    prevCursorX_ = x;
    prevCursorY_ = y;
    prevCursorTime_ = t;
  }
  cursorX_ = x;
  cursorY_ = y;
}

QUuid UploadSequenceEngine::performDrop(double duration) {
  uploadDuration = duration;
  saveConfirmed = false;
  dropWallTime = now();
  // Moves only the clock; the springs go on from where choosing left them.
  sim.t = dropStart;
  dropID = QUuid::createUuid();
  return *dropID;
}

void UploadSequenceEngine::confirmSaved(const QUuid& id) {
  if (!isActive || !dropWallTime || dropID != id) return;
  const double t = now();
  // Must come before `saveConfirmed` lifts the cap. With a duration of 2.4 the timeline waits at
  // 5.41; confirmed 10 seconds after the drop, it goes on from there instead of jumping to 11.95.
  dropWallTime = t - (tRef(t) - dropStart);
  saveConfirmed = true;
}

double UploadSequenceEngine::tRef(double at) const {
  if (!isActive) return 0;
  if (!dropWallTime) return std::max(0.0, at - entryWallTime) + choosingStart;
  const double b = std::max(0.0, at - *dropWallTime) + dropStart;
  return saveConfirmed ? b : std::min(capShare * uploadDuration + progressLead, b);
}

void UploadSequenceEngine::finishChoosing() {
  if (!dropID) return;
  scheduler_.after(finishDelay, [this, id = *dropID, alive = std::weak_ptr<char>(lifetime_)] {
    // `alive` is tested first, as `dropID` belongs to an engine that may be gone.
    if (!alive.expired() && dropID == id) clear();
  });
}

void UploadSequenceEngine::clear() {
  isActive = false;
  dropWallTime.reset();
  saveConfirmed = false;
  dropID.reset();
}

void UploadSequenceEngine::advance(double t) {
  // The tolerance keeps rounding leftovers from costing a step; an earlier t changes nothing.
  while (sim.t < t - 1e-10) {
    const double dt = std::min(t - sim.t, maxStep);
    stepOnce(dt);
    sim.t += dt;
  }
}

USFrame UploadSequenceEngine::frameAt(double at) {
  if (!isActive) return USFrame::idle();
  const double t = tRef(at);
  advance(t);
  return computeFrame(t);
}

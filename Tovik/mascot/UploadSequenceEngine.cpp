#include "UploadSequenceEngine.h"

#include "MonotonicClock.h"
#include <algorithm>

UploadSequenceEngine& UploadSequenceEngine::shared() {
  static auto* engine = new UploadSequenceEngine();
  return *engine;
}

UploadSequenceEngine::UploadSequenceEngine()
    : clock([] { return MonotonicClock::now(); }) {}

void UploadSequenceEngine::enterZone(double x, double y) {
  isActive = true;
  dropWallTime.reset();
  dropID.reset();
  saveConfirmed = false;
  entryWallTime = clock();
  cursorX_ = x;
  cursorY_ = y;
}

void UploadSequenceEngine::updateCursor(double x, double y) {
  cursorX_ = x;
  cursorY_ = y;
}

QUuid UploadSequenceEngine::performDrop(double duration) {
  uploadDuration = duration;
  saveConfirmed = false;
  dropWallTime = clock();
  dropID = QUuid::createUuid();
  return *dropID;
}

void UploadSequenceEngine::confirmSaved(const QUuid& id) {
  if (!isActive || !dropWallTime || dropID != id) return;
  const double now = clock();
  const double t = tRef(now);
  dropWallTime = now - (t - dropStart);
  saveConfirmed = true;
}

double UploadSequenceEngine::tRef(double now) const {
  if (!isActive) return 0;
  if (!dropWallTime) return std::max(0.0, now - entryWallTime) + choosingStart;
  const double b = std::max(0.0, now - *dropWallTime) + dropStart;
  return saveConfirmed ? b : std::min(capShare * uploadDuration + progressLead, b);
}

void UploadSequenceEngine::clear() {
  isActive = false;
  dropWallTime.reset();
  saveConfirmed = false;
  dropID.reset();
}

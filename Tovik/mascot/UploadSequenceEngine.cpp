#include "UploadSequenceEngine.h"

UploadSequenceEngine& UploadSequenceEngine::shared() {
  static auto* engine = new UploadSequenceEngine();
  return *engine;
}

void UploadSequenceEngine::enterZone(double x, double y) {
  isActive = true;
  dropWallTime.reset();
  dropID.reset();
  cursorX_ = x;
  cursorY_ = y;
}

void UploadSequenceEngine::updateCursor(double x, double y) {
  cursorX_ = x;
  cursorY_ = y;
}

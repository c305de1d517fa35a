#include "CodexAttentionController.h"

CodexAttentionController::CodexAttentionController(std::function<void(bool)> setManualAvailable)
    : setManualAvailable_(std::move(setManualAvailable)) {}

void CodexAttentionController::reconcile() {
  if (stopped_) return;
  if (setManualAvailable_) setManualAvailable_(manualAvailable());
}

void CodexAttentionController::shutdown() {
  stopped_ = true;
  shownNoticeID_.reset();
  snapshot = CodexSnapshot{};
  setManualAvailable_ = nullptr;
}

void CodexAttentionController::dismiss(const QString& id) {
  if (shownNoticeID_ != id) return;
  shownNoticeID_.reset();
  reconcile();
}

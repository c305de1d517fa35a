#include "TeleprompterController.h"

#include "TeleprompterModel.h"

TeleprompterController::TeleprompterController(TeleprompterModel& model) : model_(model) {}

void TeleprompterController::present() {
  // The model keeps no script yet, so there is never anything to read.
  if (!presented_) model_.isEditing.set(true);
  if (onPresent) onPresent();
  presented_ = true;
}

void TeleprompterController::setPresented(bool presented) {
  if (presented_ == presented) return;
  presented_ = presented;
}

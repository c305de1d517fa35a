/*
 * Playback toggling ends script editing; when not editing, nothing happens.
 */
#include "TeleprompterModel.h"

#include "UserDefaults.h"

TeleprompterModel::TeleprompterModel(UserDefaults& defaults) : defaults_(defaults) {}

void TeleprompterModel::togglePlayback() {
  if (isEditing()) isEditing.set(false);
}

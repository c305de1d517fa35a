#pragma once
// The teleprompter's script and settings. Until the teleprompter is built it
// holds only its editing flag.

#include "Published.h"

class UserDefaults;

class TeleprompterModel {
 public:
  // Reads the teleprompter's keys from the given preferences.
  explicit TeleprompterModel(UserDefaults& defaults);

  Published<bool> isEditing{false};

  // Starts or pauses scrolling; nothing to read yet, so it does nothing.
  void togglePlayback();

 private:
  UserDefaults& defaults_;
};

#include "CodexAttentionSettings.h"

#include "UserDefaults.h"

CodexAttentionSettings::CodexAttentionSettings(UserDefaults& defaults) : defaults_(defaults) {
  const auto bind = [this](Published<bool>& value, const char* key) {
    // Reading writes nothing back: the value is stored before the observer exists.
    value.setSilently(defaults_.value(key).boolValue().value_or(false));
    value.setDidSet([this, key](const bool& on) { defaults_.set(key, on); });
  };
  bind(systemNotifications, systemNotificationsKey);
  bind(sound, soundKey);
  bind(reminders, remindersKey);
}

CodexAttentionSettings& CodexAttentionSettings::shared() {
  static auto* settings = new CodexAttentionSettings(UserDefaults::standard());  // lives as long as the process
  return *settings;
}

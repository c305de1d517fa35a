#pragma once
// The user's three choices about how loudly the agent team asks for
// attention: also post desktop notifications, a soft sound when a notice
// first shows, one reminder for a notice still waiting. Read once at
// creation (a missing key reads as off) and written on every assignment.
// Main thread only.

#include "Published.h"

class UserDefaults;

class CodexAttentionSettings {
 public:
  static constexpr const char* systemNotificationsKey = "codexAttentionSystemNotifications";
  static constexpr const char* soundKey = "codexAttentionSound";
  static constexpr const char* remindersKey = "codexAttentionReminders";

  explicit CodexAttentionSettings(UserDefaults& defaults);
  CodexAttentionSettings(const CodexAttentionSettings&) = delete;
  CodexAttentionSettings& operator=(const CodexAttentionSettings&) = delete;

  // The app's instance on the standard preferences, made on first use.
  static CodexAttentionSettings& shared();

  Published<bool> systemNotifications{false};
  Published<bool> sound{false};
  Published<bool> reminders{false};

 private:
  UserDefaults& defaults_;
};

#pragma once
// The break reminder. Until it follows the user's work sessions no session
// is known: `logic.sessionStart` stays empty, a session of no length.

#include <QDateTime>
#include <optional>

struct BreakReminderLogic {
  // The start of the user's current continuous work session.
  std::optional<QDateTime> sessionStart;
};

class BreakReminder {
 public:
  static BreakReminder& shared();
  BreakReminderLogic logic;
};

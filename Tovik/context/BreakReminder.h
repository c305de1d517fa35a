#pragma once
// The break reminder. Until it follows the user's work sessions no session
// is known: `logic.sessionStart` stays empty, a session of no length.

#include <QDateTime>
#include <array>
#include <optional>

struct BreakReminderLogic {
  // The start of the user's current continuous work session.
  std::optional<QDateTime> sessionStart;
};

class BreakReminder {
 public:
  // The reminder's intervals offered to the user, in seconds.
  static constexpr std::array<double, 3> intervals{1800, 3000, 5400};

  static BreakReminder& shared();
  BreakReminderLogic logic;
};

#pragma once
// Follows how long the user has worked without a real pause (five minutes
// without input) and, once the chosen interval has passed, shows a "Take a
// break" notice with a yawn. The same work session tells the mascot's mood
// how long the user has been at it. Checks every 30 seconds for the life of
// the app, also while switched off, so the session stays known. Everything
// is measured on the monotonic clock: changing the wall clock neither ends
// a session nor brings a reminder. Main thread only.

#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "BotEmote.h"
#include "NotchBanner.h"
#include "Scheduler.h"

class BreakReminder {
 public:
  struct Logic {
    // When the current work session began, in the scheduler's seconds;
    // none until the first check.
    std::optional<double> sessionStart;
  };

  struct Services {
    Scheduler* scheduler = nullptr;
    // Seconds since the user's last input; none when it cannot be known,
    // which counts as at work.
    std::function<void(std::function<void(std::optional<double>)>)> readIdleSeconds;
    // The preferences, read at every check.
    std::function<bool()> enabled;
    std::function<double()> interval;
    std::function<void(const NotchBanner&, BotEmote, double seconds)> show;
    std::function<void(const QString&)> play;
  };

  // The intervals offered, in seconds.
  static constexpr std::array<double, 3> intervals{1800, 3000, 5400};
  static constexpr double checkInterval = 30;
  static constexpr double awayFrom = 300;  // seconds without input that end a session
  static constexpr double noticeSeconds = 8;
  static constexpr const char* icon = "cup.and.saucer.fill";
  static constexpr const char* text = "Take a break";
  static constexpr const char* tint = "#F7B32B";
  static constexpr const char* sound = "new-yawn";

  explicit BreakReminder(Services services) : services_(std::move(services)) {}
  BreakReminder(const BreakReminder&) = delete;
  BreakReminder& operator=(const BreakReminder&) = delete;
  // The instance on the app's store, made on first use.
  static BreakReminder& shared();

  // Checks now and every 30 seconds; once.
  void start();
  bool isStarted() const { return ticker_.isSet(); }

  // The length of the current work session; 0 before the first check.
  double sessionSeconds() const;

  Logic logic;

 private:
  void check();
  void checked(std::optional<double> idle);

  Services services_;
  ScheduledWork ticker_;
};

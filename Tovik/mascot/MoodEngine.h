#pragma once
// The mascot's mood through the day: it follows the hour and the length of
// the user's work session, makes the idle mascot react on its own every 10
// to 20 minutes, and says good morning once a day. Ticks once a minute for
// the life of the app. Main thread only.

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "BotEmote.h"
#include "Published.h"
#include "Scheduler.h"

class QTimeZone;
class UserDefaults;

class MoodEngine {
 public:
  enum class Mood { normal, morning, cheerful, sleepy, tired };

  struct Services {
    // The wall clock, in the local time zone: hours and days.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };
    // The monotonic clock: when the next idle reaction is due.
    Scheduler* scheduler = nullptr;
    UserDefaults* defaults = nullptr;
    // Seconds since the user's last input; none when it cannot be known.
    std::function<void(std::function<void(std::optional<double>)>)> readIdleSeconds;
    // Length of the user's current work session on the monotonic clock;
    // 0 while none is known.
    std::function<double()> sessionSeconds;
    // Nothing holds the mascot now: no forced state, the focused task is
    // idle and no music plays.
    std::function<bool()> mascotIsFree;
    // The app is removing itself.
    std::function<bool()> isRemoving;
    std::function<void(BotEmote)> triggerEmote;
    std::function<void(const QString&)> playSound;
    // Shows a notch banner with an emote for a number of seconds.
    std::function<void(const QString& icon, const QString& text, const QString& tint, BotEmote, double)> showBanner;
    std::function<void(double idleSeconds, const QDateTime&)> minuteTick;
  };

  static constexpr const char* lastGreetingKey = "lastMorningGreeting";
  static constexpr double tickInterval = 60;      // seconds
  static constexpr double firstReaction = 600;    // seconds after creation
  static constexpr double reactionSpacingMin = 600, reactionSpacingMax = 1200;
  static constexpr double idleForGreeting = 60;   // seconds without input
  static constexpr double greetingDuration = 5;   // seconds
  static constexpr const char* yawnSound = "new-yawn";
  static constexpr const char* greetingIcon = "sun.max.fill";
  static constexpr const char* greetingText = "Good morning";
  static constexpr const char* greetingTint = "#F7B32B";

  explicit MoodEngine(Services services);
  // The app's instance, on the app's store and desktop; made on first use.
  static MoodEngine& shared();

  // Starts the minute tick and ticks at once; a second call does nothing.
  void start();
  bool isStarted() const { return ticker_ != nullptr; }
  const QTimer* ticker() const { return ticker_.get(); }

  // The mood at a time of the given zone, for a session of that many minutes.
  static Mood moodAt(const QDateTime& at, double sessionMinutes, const QTimeZone& zone);

  // The per-minute step (the timer runs it; tests call it on their clock).
  void tick();

  Published<Mood> mood{Mood::normal};
  double nextReaction() const { return nextReaction_; }

 private:
  void greetMorningIfNeeded(const QDateTime& now, double idleSeconds);
  void reactIfDue();
  double sessionMinutes() const;

  Services services_;
  std::unique_ptr<QTimer> ticker_;
  double nextReaction_;
  std::optional<QString> lastGreetingDay_;
};

/*
 * Each minute sets the mood from the hour and the session length, then asks for the user's idle
 * time. The answer drives the minute callback and the morning greeting, while idle reactions
 * follow the scheduler's clock and do not wait for it. The session, free, removal and minute
 * services may be left empty; the others are called unchecked.
 */
#include "MoodEngine.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <algorithm>

#include "LocalDay.h"
#include "UserDefaults.h"

// The argument has been moved from by then, so the scheduler is read from services_, which must
// stay declared before nextReaction_.
MoodEngine::MoodEngine(Services services)
    : services_(std::move(services)), nextReaction_(services_.scheduler->now() + firstReaction) {}

void MoodEngine::start() {
  if (ticker_) return;
  ticker_ = std::make_unique<QTimer>();
  ticker_->setInterval(static_cast<int>(tickInterval * 1000));
  ticker_->setTimerType(Qt::CoarseTimer);
  QObject::connect(ticker_.get(), &QTimer::timeout, [this] { tick(); });
  ticker_->start();
  tick();
}

// The order of the tests sets the priority: Friday 16:00 after 130 minutes of work is tired, not
// cheerful.
MoodEngine::Mood MoodEngine::moodAt(const QDateTime& at, double sessionMinutes, const QTimeZone& zone) {
  const QDateTime local = at.toTimeZone(zone);
  const int h = local.time().hour();
  const int weekday = local.date().dayOfWeek();  // 1 Monday ... 7 Sunday
  if (h < 5 || h > 22) return Mood::sleepy;
  if (sessionMinutes >= 120) return Mood::tired;
  if (weekday == Qt::Friday && h >= 15 && h <= 18) return Mood::cheerful;
  if (h >= 6 && h <= 9) return Mood::morning;
  return Mood::normal;
}

double MoodEngine::sessionMinutes() const {
  return services_.sessionSeconds ? std::max(services_.sessionSeconds(), 0.0) / 60.0 : 0;
}

void MoodEngine::tick() {
  const QDateTime now = services_.wallClock();
  mood.set(moodAt(now, sessionMinutes(), now.timeZone()));
  // The captured now dates the answer by the tick that asked; the engine must still exist when the
  // callback runs.
  services_.readIdleSeconds([this, now](std::optional<double> idle) {
    // Unknown counts as a user at work.
    const double seconds = idle.value_or(0);
    if (services_.minuteTick) services_.minuteTick(seconds, now);
    greetMorningIfNeeded(now, seconds);
  });
  reactIfDue();
}

void MoodEngine::reactIfDue() {
  const double now = services_.scheduler->now();
  if (now < nextReaction_) return;
  // Rescheduled before the checks below, so a busy mascot skips this turn instead of reacting the
  // moment it is free.
  nextReaction_ = now + QRandomGenerator::system()->bounded(reactionSpacingMax - reactionSpacingMin) +
                  reactionSpacingMin;
  if (services_.mascotIsFree && !services_.mascotIsFree()) return;
  switch (mood()) {
    case Mood::cheerful: services_.triggerEmote(BotEmote::happy); break;
    case Mood::sleepy:
    case Mood::tired:
      services_.triggerEmote(BotEmote::yawn);
      services_.playSound(QString::fromLatin1(yawnSound));
      break;
    case Mood::normal:
    case Mood::morning: break;
  }
}

void MoodEngine::greetMorningIfNeeded(const QDateTime& now, double idleSeconds) {
  const int h = now.time().hour();
  if (h < 5 || h > 10) return;
  const QString day = localDayText(now.date());
  if (lastGreetingDay_ == day) return;
  // A stored value that is not text is no greeting given.
  const CodexJSON stored = services_.defaults->value(lastGreetingKey);
  if (const std::string* given = stored.stringValue(); given && *given == day.toStdString()) return;
  // Returning here leaves the day unrecorded, so a later tick can still greet, up to 10:59.
  if (idleSeconds >= idleForGreeting || (services_.isRemoving && services_.isRemoving())) return;
  lastGreetingDay_ = day;
  services_.defaults->set(lastGreetingKey, CodexJSON(day.toStdString()));
  services_.showBanner(QString::fromLatin1(greetingIcon), QString::fromLatin1(greetingText),
                       QString::fromLatin1(greetingTint), BotEmote::yawn, greetingDuration);
}

/*
 * Counts pets, active days, breaks and music minutes, and turns the counts into unlocked outfits.
 * The pet notification and the minute tick both end in update, which changes a copy of the
 * counters, sets it as current, saves it and announces what the change unlocked. The constructor
 * loads the saved counters before it listens for pets, so that a pet adds to the saved totals.
 */
#include "OutfitStore.h"

#include <limits>
#include <set>

#include "LocalDay.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "UserDefaults.h"

namespace {

struct Member {
  const char* key;
  int64_t Outfits::Stats::*counter;
};
// Saving and loading both walk this table, so a counter left out of it would be neither stored nor
// read back.
constexpr std::array<Member, 4> members{{{"pets", &Outfits::Stats::pets},
                                         {"daysUsed", &Outfits::Stats::daysUsed},
                                         {"vibeMinutes", &Outfits::Stats::vibeMinutes},
                                         {"breaks", &Outfits::Stats::breaks}}};

// A counter stops at its largest value rather than wrap.
void raise(int64_t& counter) {
  if (counter < std::numeric_limits<int64_t>::max()) ++counter;
}

std::set<Outfit> unlocked(const Outfits::Stats& stats) {
  std::set<Outfit> set;
  for (Outfit outfit : Outfits::allCases)
    if (Outfits::isUnlocked(outfit, stats)) set.insert(outfit);
  return set;
}

}  // namespace

OutfitStore::OutfitStore(Services services) : services_(std::move(services)) {
  stats.setSilently(decodeStats(services_.defaults->value(statsKey)));
  const CodexJSON storedDay = services_.defaults->value(lastActiveDayKey);
  if (const std::string* day = storedDay.stringValue()) lastActiveDay_ = QString::fromStdString(*day);
  if (services_.notifications)
    petObserver_ = services_.notifications->addObserver(NotificationName::tovikPetted, [this](const Notification&) {
      update([](Outfits::Stats& s) { raise(s.pets); });
    });
}

OutfitStore::~OutfitStore() {
  // The observer captures this store, so it must not outlive it; zero means that none was added.
  if (petObserver_) services_.notifications->removeObserver(petObserver_);
}

Outfits::Stats OutfitStore::decodeStats(const CodexJSON& stored) {
  Outfits::Stats decoded;
  if (!stored.isObject()) return {};
  for (const Member& m : members) {
    const std::optional<int64_t> value = stored[m.key].asInt();
    // One missing or non-integer member discards the others too: pets of 5 without breaks reads as
    // zeros throughout.
    if (!value) return {};
    decoded.*(m.counter) = *value;
  }
  return decoded;
}

CodexJSON OutfitStore::encodeStats(const Outfits::Stats& stats) {
  CodexJSON::Object object;
  for (const Member& m : members) object.emplace(m.key, CodexJSON(static_cast<long long>(stats.*(m.counter))));
  return CodexJSON(std::move(object));
}

std::optional<Outfit> OutfitStore::current() const {
  const QString choice = services_.choice ? services_.choice->get() : QString::fromLatin1(Outfits::automaticChoice);
  return Outfits::toWear(choice.toStdString(), stats(), Outfits::seasonal(services_.now().date()));
}

// Idle time from 60 up to 300 seconds takes neither branch: it adds no active minute and leaves
// the break state alone.
void OutfitStore::minuteTick(double idleSeconds, const QDateTime& now) {
  if (removing()) return;
  if (idleSeconds < activeBelow) {
    const QString today = localDayText(now.date());
    // With no day saved yet the comparison also differs, so the very first active tick counts a
    // day.
    if (lastActiveDay_ != today) {
      lastActiveDay_ = today;
      services_.defaults->set(lastActiveDayKey, CodexJSON(today.toStdString()));
      update([](Outfits::Stats& s) { raise(s.daysUsed); });
    }
    ++activeMinutesSinceBreak_;
    inBreak_ = false;
  } else if (idleSeconds >= awayFrom && !inBreak_) {
    // A long absence counts one break, at its first tick.
    inBreak_ = true;
    // Twenty active ticks before the absence earn a break, nineteen do not; the count restarts
    // either way.
    if (activeMinutesSinceBreak_ >= minutesBeforeBreak) update([](Outfits::Stats& s) { raise(s.breaks); });
    activeMinutesSinceBreak_ = 0;
  }
  if (services_.musicPlaying && services_.musicPlaying()) update([](Outfits::Stats& s) { raise(s.vibeMinutes); });
}

void OutfitStore::update(const std::function<void(Outfits::Stats&)>& change) {
  // Taken before the change, so that only outfits this change unlocks are announced, each on its
  // own if there are several.
  const std::set<Outfit> before = unlocked(stats());
  Outfits::Stats next = stats();
  change(next);
  stats.set(next);
  if (removing()) return;
  services_.defaults->set(statsKey, encodeStats(next));
  for (Outfit outfit : Outfits::allCases)
    if (Outfits::isUnlocked(outfit, next) && !before.count(outfit)) announce(outfit);
}

void OutfitStore::announce(Outfit outfit) {
  if (services_.showBanner)
    services_.showBanner(QString::fromLatin1(announceIcon), QString::fromLatin1(announcePrefix) + Outfits::title(outfit),
                         QString::fromLatin1(announceTint), BotEmote::proud, announceSeconds);
  if (services_.playSound) services_.playSound(QString::fromLatin1(announceSound));
}

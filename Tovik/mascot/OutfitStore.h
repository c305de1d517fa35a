#pragma once
// The outfits' unlock counters, kept in the preferences, with the per-minute
// bookkeeping that feeds them (days used, breaks taken, minutes of music)
// and the pets that arrive as "tovik.tovikPetted"; announces each newly
// earned outfit in the notch and picks what the mascot wears now. Main
// thread only.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "BotEmote.h"
#include "CodexJSON.h"
#include "Outfit.h"
#include "Published.h"

class NotificationCenter;
class UserDefaults;

class OutfitStore {
 public:
  struct Services {
    UserDefaults* defaults = nullptr;
    // Where the pets are posted.
    NotificationCenter* notifications = nullptr;
    // The user's choice: "auto", "none" or an outfit's raw value.
    const Published<QString>* choice = nullptr;
    // The local wall clock: today's season.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    std::function<bool()> musicPlaying;
    // The app is removing itself: nothing is saved or announced any more.
    std::function<bool()> isRemoving;
    // Shows a notch banner with an emote for a number of seconds.
    std::function<void(const QString& icon, const QString& text, const QString& tint, BotEmote, double)> showBanner;
    std::function<void(const QString&)> playSound;
  };

  static constexpr const char* statsKey = "outfitStats";
  static constexpr const char* lastActiveDayKey = "outfitLastActiveDay";
  static constexpr double activeBelow = 60;  // seconds of idle time
  static constexpr double awayFrom = 300;    // seconds of idle time
  static constexpr int minutesBeforeBreak = 20;
  static constexpr const char* announceIcon = "sparkles";
  static constexpr const char* announcePrefix = "New outfit: ";
  static constexpr const char* announceTint = "#F7B32B";
  static constexpr double announceSeconds = 5;
  static constexpr const char* announceSound = "new-proud";

  // Loads the counters and starts counting pets.
  explicit OutfitStore(Services services);
  ~OutfitStore();
  OutfitStore(const OutfitStore&) = delete;
  OutfitStore& operator=(const OutfitStore&) = delete;

  // The app's store, on its preferences and centre; made on first use.
  static OutfitStore& shared();

  // Once a minute: the seconds since the user's last input of any kind and
  // the local time.
  void minuteTick(double idleSeconds, const QDateTime& now);

  // The outfit to wear now; none for no outfit.
  std::optional<Outfit> current() const;

  // The counters as kept; anything but an object of the four integer
  // members reads as all zeros.
  static Outfits::Stats decodeStats(const CodexJSON& stored);
  static CodexJSON encodeStats(const Outfits::Stats& stats);

  Published<Outfits::Stats> stats;
  const std::optional<QString>& lastActiveDay() const { return lastActiveDay_; }
  bool inBreak() const { return inBreak_; }
  int activeMinutesSinceBreak() const { return activeMinutesSinceBreak_; }

 private:
  // Every change of the counters goes through here.
  void update(const std::function<void(Outfits::Stats&)>& change);
  void announce(Outfit outfit);
  bool removing() const { return services_.isRemoving && services_.isRemoving(); }

  Services services_;
  std::optional<QString> lastActiveDay_;
  bool inBreak_ = false;
  int activeMinutesSinceBreak_ = 0;
  uint64_t petObserver_ = 0;
};

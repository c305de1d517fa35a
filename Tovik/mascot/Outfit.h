#pragma once
// What the mascot may wear: five outfits earned by using the app and two
// that come with their season, the counters that earn them, and the rule
// that picks what is worn from the user's choice.

#include <QCalendar>
#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class Outfit { beanie, bow, sunglasses, partyHat, crown, pumpkin, santa };

namespace Outfits {

inline constexpr std::array<Outfit, 7> allCases{Outfit::beanie,   Outfit::bow,   Outfit::sunglasses, Outfit::partyHat,
                                                Outfit::crown,    Outfit::pumpkin, Outfit::santa};

// The unlock counters; they only grow.
struct Stats {
  int64_t pets = 0;         // clicks on the mascot that counted as a pet
  int64_t daysUsed = 0;     // calendar days with an active minute
  int64_t vibeMinutes = 0;  // minute ticks while music played
  int64_t breaks = 0;       // breaks after at least 20 active minutes

  bool operator==(const Stats&) const = default;
};

// What earns an outfit: a counter of Stats and the goal it must reach.
struct Goal {
  int64_t Stats::*counter;
  int64_t target;
  QString text;  // "Pet Tovik 25 times"
};

std::string_view rawValue(Outfit outfit);
// Exact, case-sensitive; nothing for text that names no outfit.
std::optional<Outfit> fromRawValue(std::string_view text);
// The display name: "Party hat".
const QString& title(Outfit outfit);
// The counter goal of an earned outfit; none for the beanie (always worn
// freely) and the seasonal ones (never earned).
const std::optional<Goal>& goal(Outfit outfit);

bool isSeasonal(Outfit outfit);
bool isUnlocked(Outfit outfit, const Stats& stats);
// The outfit of that day's season: the Santa hat in December, the pumpkin
// hat from 15 October to 1 November; none on other days and for a date the
// calendar cannot split.
std::optional<Outfit> seasonal(QDate day, const QCalendar& calendar = QCalendar());

// The user's choices besides an outfit's raw value.
inline constexpr std::string_view automaticChoice = "auto";
inline constexpr std::string_view noChoice = "none";

// What is worn for a choice: "none" nothing; an earned outfit once unlocked,
// else the season's; a seasonal outfit only in its own season, else nothing;
// "auto" and any other text the season's.
std::optional<Outfit> toWear(std::string_view choice, const Stats& stats, std::optional<Outfit> season);

}  // namespace Outfits

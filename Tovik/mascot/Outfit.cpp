/*
 * Answers questions about outfits from one constant table indexed by the enum value, and picks the
 * one to wear. The choice combines the user's text, the counters and a season passed in as an
 * argument, so toWear itself reads neither clock nor calendar.
 */
#include "Outfit.h"

namespace {

struct Row {
  std::string_view raw;
  QString title;
  std::optional<Outfits::Goal> goal;
  bool seasonal;
};

using Outfits::Stats;

// One row per outfit, in the order of Outfit.
const std::array<Row, 7>& rows() {
  // A row's position must equal its enum value, since row() indexes without a check. The
  // references that title and goal return stay valid because the table is static.
  static const std::array<Row, 7> table{{
      {"beanie", QStringLiteral("Beanie"), std::nullopt, false},
      {"bow", QStringLiteral("Bow"), Outfits::Goal{&Stats::pets, 25, QStringLiteral("Pet Tovik 25 times")}, false},
      {"sunglasses", QStringLiteral("Sunglasses"),
       Outfits::Goal{&Stats::daysUsed, 7, QStringLiteral("Use Tovik on 7 days")}, false},
      {"partyHat", QStringLiteral("Party hat"),
       Outfits::Goal{&Stats::vibeMinutes, 60, QStringLiteral("Vibe to music for 60 min")}, false},
      {"crown", QStringLiteral("Crown"), Outfits::Goal{&Stats::breaks, 10, QStringLiteral("Take 10 breaks")}, false},
      {"pumpkin", QStringLiteral("Pumpkin hat"), std::nullopt, true},
      {"santa", QStringLiteral("Santa hat"), std::nullopt, true},
  }};
  return table;
}

const Row& row(Outfit outfit) { return rows()[static_cast<size_t>(outfit)]; }

}  // namespace

std::string_view Outfits::rawValue(Outfit outfit) { return row(outfit).raw; }

std::optional<Outfit> Outfits::fromRawValue(std::string_view text) {
  for (Outfit outfit : allCases)
    if (rawValue(outfit) == text) return outfit;
  return std::nullopt;
}

const QString& Outfits::title(Outfit outfit) { return row(outfit).title; }
const std::optional<Outfits::Goal>& Outfits::goal(Outfit outfit) { return row(outfit).goal; }
bool Outfits::isSeasonal(Outfit outfit) { return row(outfit).seasonal; }

bool Outfits::isUnlocked(Outfit outfit, const Stats& stats) {
  if (isSeasonal(outfit)) return false;
  const auto& g = goal(outfit);
  // No goal means unlocked from the start; reaching the target is enough, so 25 pets unlock the
  // bow and 24 do not.
  return !g || stats.*(g->counter) >= g->target;
}

std::optional<Outfit> Outfits::seasonal(QDate day, const QCalendar& calendar) {
  const QCalendar::YearMonthDay parts = calendar.partsFromDate(day);
  if (!parts.isValid()) return std::nullopt;
  if (parts.month == 12) return Outfit::santa;
  if ((parts.month == 10 && parts.day >= 15) || (parts.month == 11 && parts.day == 1)) return Outfit::pumpkin;
  return std::nullopt;
}

std::optional<Outfit> Outfits::toWear(std::string_view choice, const Stats& stats, std::optional<Outfit> season) {
  // Tested first, because "none" names no outfit and would otherwise fall through to the season's.
  if (choice == noChoice) return std::nullopt;
  const std::optional<Outfit> chosen = fromRawValue(choice);
  if (!chosen) return season;
  if (isSeasonal(*chosen)) return chosen == season ? chosen : std::nullopt;
  // In December, "crown" gives the Santa hat at 9 breaks and the crown at 10.
  return isUnlocked(*chosen, stats) ? chosen : season;
}

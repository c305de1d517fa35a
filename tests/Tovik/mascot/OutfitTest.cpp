// The outfit rules: unlock goals, the seasons by date and what is worn for
// each choice.

#include <gtest/gtest.h>

#include "Outfit.h"

namespace {

using Outfits::Stats;

// In `below` the deciding counter is one short and the others are 99, so a rule that read the
// wrong counter would unlock too early. In `at` that counter alone stands at the goal and must be
// enough.
TEST(OutfitTest, EachEarnedOutfitUnlocksExactlyAtItsGoal) {
  struct Case {
    Outfit outfit;
    Stats below, at;
  };
  const Case cases[] = {
      {Outfit::bow, {24, 99, 99, 99}, {25, 0, 0, 0}},
      {Outfit::sunglasses, {99, 6, 99, 99}, {0, 7, 0, 0}},
      {Outfit::partyHat, {99, 99, 59, 99}, {0, 0, 60, 0}},
      {Outfit::crown, {99, 99, 99, 9}, {0, 0, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Outfits::title(c.outfit).toStdString());
    EXPECT_FALSE(Outfits::isUnlocked(c.outfit, c.below));
    EXPECT_TRUE(Outfits::isUnlocked(c.outfit, c.at));
  }
  // No count, however high, unlocks the two seasonal hats; they come by date alone. The beanie
  // needs no count at all.
  const Stats plenty{1000, 1000, 1000, 1000};
  EXPECT_TRUE(Outfits::isUnlocked(Outfit::beanie, {}));
  EXPECT_FALSE(Outfits::isUnlocked(Outfit::pumpkin, plenty));
  EXPECT_FALSE(Outfits::isUnlocked(Outfit::santa, plenty));
}

TEST(OutfitTest, RawValuesAndTitlesRoundTrip) {
  for (Outfit outfit : Outfits::allCases) EXPECT_EQ(Outfits::fromRawValue(Outfits::rawValue(outfit)), outfit);
  EXPECT_EQ(Outfits::rawValue(Outfit::partyHat), "partyHat");
  EXPECT_EQ(Outfits::title(Outfit::partyHat), "Party hat");
  EXPECT_EQ(Outfits::title(Outfit::pumpkin), "Pumpkin hat");
  // Raw values match by exact case, so the title "Bow" is not the raw value "bow".
  EXPECT_EQ(Outfits::fromRawValue("Bow"), std::nullopt);
}

// Both ends of a season belong to it: the pumpkin from 15 October to 1 November, santa from 1 to
// 31 December. An invalid date has no season.
TEST(OutfitTest, SeasonFollowsTheDate) {
  struct Case {
    QDate day;
    std::optional<Outfit> season;
  };
  const Case cases[] = {
      {{2026, 10, 14}, std::nullopt},    {{2026, 10, 15}, Outfit::pumpkin}, {{2026, 10, 31}, Outfit::pumpkin},
      {{2026, 11, 1}, Outfit::pumpkin},  {{2026, 11, 2}, std::nullopt},     {{2026, 11, 30}, std::nullopt},
      {{2026, 12, 1}, Outfit::santa},    {{2026, 12, 31}, Outfit::santa},   {{2027, 1, 1}, std::nullopt},
      {{2026, 7, 4}, std::nullopt},      {QDate(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Outfits::seasonal(c.day), c.season) << c.day.toString().toStdString();
}

TEST(OutfitTest, WornOutfitFollowsChoiceCountersAndSeason) {
  const Stats tenPets{10, 0, 0, 0}, bowEarned{25, 0, 0, 0};
  const auto pumpkin = Outfits::seasonal({2026, 10, 20}), santa = Outfits::seasonal({2026, 12, 24});
  // The day after the pumpkin season ends, so this is nullopt.
  const auto november = Outfits::seasonal({2026, 11, 2});
  struct Case {
    const char* choice;
    Stats stats;
    std::optional<Outfit> season, worn;
  };
  // An unlocked choice beats the season, and "none" beats both. The fallbacks differ: a locked bow
  // with 10 pets gives way to the pumpkin, while a pumpkin chosen in December gives nothing, not
  // santa.
  const Case cases[] = {
      {"none", bowEarned, santa, std::nullopt},
      {"auto", {}, std::nullopt, std::nullopt},
      {"auto", {}, pumpkin, Outfit::pumpkin},
      {"auto", {}, santa, Outfit::santa},
      {"beanie", {}, santa, Outfit::beanie},
      {"bow", bowEarned, santa, Outfit::bow},
      // A locked outfit wears the season's, possibly nothing.
      {"bow", tenPets, pumpkin, Outfit::pumpkin},
      {"bow", tenPets, november, std::nullopt},
      // A seasonal outfit only in its own season, never the other one.
      {"pumpkin", {}, Outfits::seasonal({2026, 11, 1}), Outfit::pumpkin},
      {"pumpkin", {}, november, std::nullopt},
      {"pumpkin", {}, santa, std::nullopt},
      {"santa", {}, pumpkin, std::nullopt},
      {"santa", {}, santa, Outfit::santa},
      // Text naming no outfit is the automatic choice; the comparison is exact.
      {"wizard", {}, santa, Outfit::santa},
      {"Beanie", {}, std::nullopt, std::nullopt},
      {"", {}, pumpkin, Outfit::pumpkin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    EXPECT_EQ(Outfits::toWear(c.choice, c.stats, c.season), c.worn);
  }
}

}  // namespace

// The outfit pane: the "Wear" options by counters and date, the locked rows
// with their progress, a stored choice that is not offered, choosing, live
// rebuilding, and pictures under the build folder's screenshots/.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QStandardItemModel>

#include "OutfitSettings.h"
#include "QtTestSupport.h"

namespace {

using Outfits::Stats;
using Option = OutfitSettings::Option;

// Each counter sits exactly on its goal, in the order pets, days, minutes of music, breaks. A
// check that asked for more than the goal, rather than at least the goal, would leave rows locked.
const Stats everything{25, 7, 60, 10};

QStringList texts(const std::vector<Option>& options) {
  QStringList out;
  for (const Option& o : options) out << o.text;
  return out;
}

QStringList pickerTexts(const QComboBox& picker) {
  QStringList out;
  for (int i = 0; i < picker.count(); ++i) out << picker.itemText(i);
  return out;
}

// The empty text in each list is a row of its own and counts as an index. Bow needs 25 pets, so 30
// pets offer it and 3 do not, while the seasonal hats depend on the day alone.
TEST(OutfitSettingsOptions, OfferTheSeasonAndTheOutfitsEarnedSoFar) {
  struct Case {
    const char* name;
    Stats stats;
    QDate day;
    QStringList texts;
  };
  const Case cases[] = {
      {"fresh", {}, {2026, 3, 7}, {"Automatic (seasonal)", "None", "", "Beanie"}},
      {"24 December", {}, {2026, 12, 24}, {"Automatic (Santa hat)", "None", "", "Beanie", "Santa hat"}},
      {"20 October", {3, 0, 0, 0}, {2026, 10, 20}, {"Automatic (Pumpkin hat)", "None", "", "Beanie", "Pumpkin hat"}},
      {"30 pets", {30, 0, 0, 0}, {2026, 3, 7}, {"Automatic (seasonal)", "None", "", "Beanie", "Bow"}},
      {"everything on 24 December",
       everything,
       {2026, 12, 24},
       {"Automatic (Santa hat)", "None", "", "Beanie", "Bow", "Sunglasses", "Party hat", "Crown", "Santa hat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(OutfitSettings::options(c.stats, Outfits::seasonal(c.day))), c.texts);
  }
  // Index 6 is the party hat because the blank row takes index 2: Beanie is 3, Bow 4, Sunglasses
  // 5.
  const auto values = OutfitSettings::options(everything, Outfit::santa);
  EXPECT_EQ(values[0].value, "auto");
  EXPECT_EQ(values[1].value, "none");
  EXPECT_EQ(values[6].value, "partyHat");
}

TEST(OutfitSettingsOptions, LockedRowsShowTheGoalAndProgressUpToIt) {
  EXPECT_EQ(OutfitSettings::locked({}),
            (std::vector<Outfit>{Outfit::bow, Outfit::sunglasses, Outfit::partyHat, Outfit::crown}));
  // 30 pets and 7 days meet their goals of 25 and 7; 59 minutes is one short of 60, so the party
  // hat stays locked beside the crown.
  EXPECT_EQ(OutfitSettings::locked({30, 7, 59, 0}), (std::vector<Outfit>{Outfit::partyHat, Outfit::crown}));
  EXPECT_TRUE(OutfitSettings::locked(everything).empty());

  struct Case {
    Outfit outfit;
    Stats stats;
    const char* text;
  };
  // The count shown stops at the goal: 30 pets read 25/25, not 30/25.
  const Case cases[] = {
      {Outfit::bow, {3, 0, 0, 0}, "· Pet Tovik 25 times · 3/25"},
      {Outfit::bow, {30, 0, 0, 0}, "· Pet Tovik 25 times · 25/25"},
      {Outfit::sunglasses, {}, "· Use Tovik on 7 days · 0/7"},
      {Outfit::partyHat, {0, 0, 59, 0}, "· Vibe to music for 60 min · 59/60"},
      {Outfit::crown, {0, 0, 0, 9}, "· Take 10 breaks · 9/10"},
  };
  for (const Case& c : cases) EXPECT_EQ(OutfitSettings::progress(c.outfit, c.stats), c.text);
}

// The pane gets pointers to choice and stats and a callback that reads today, so it must not
// outlive the fixture. The tests hold it in a local, which is destroyed first.
class OutfitSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { testApplication(); }
  std::unique_ptr<OutfitSettings> pane() {
    return std::make_unique<OutfitSettings>(
        OutfitSettings::Services{&choice, &stats, [this] { return today; }});
  }
  // Returns void because the ASSERT macros need it; a failed one leaves only this helper, and the
  // calling test goes on. Events are drained between show and grab so that pending layout is done
  // before the picture is taken.
  void savePicture(OutfitSettings& settings, const QString& name) {
    settings.setAutoFillBackground(true);
    settings.resize(420, settings.sizeHint().height());
    settings.show();
    drainEvents();
    const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/settings";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(settings.grab().save(dir + "/outfit-" + name + ".png"));
  }

  Published<QString> choice{QStringLiteral("auto")};
  Published<Stats> stats;
  QDate today{2026, 3, 7};
};

TEST_F(OutfitSettingsTest, AFreshPaneOffersTheBeanieAndListsFourLockedOutfits) {
  auto settings = pane();
  QComboBox& picker = *settings->picker();
  EXPECT_EQ(pickerTexts(picker), (QStringList{"Automatic (seasonal)", "None", "", "Beanie"}));
  EXPECT_EQ(picker.currentText(), "Automatic (seasonal)");
  EXPECT_EQ(picker.accessibleName(), "Wear");
  EXPECT_EQ(settings->lockedRowTexts(), (QStringList{"Bow · Pet Tovik 25 times · 0/25",
                                                     "Sunglasses · Use Tovik on 7 days · 0/7",
                                                     "Party hat · Vibe to music for 60 min · 0/60",
                                                     "Crown · Take 10 breaks · 0/10"}));
  savePicture(*settings, "fresh");
}

// Assigning today tells the pane nothing; it asks for the date again when shown. The stored
// "pumpkin" must survive the time it cannot be selected, or there would be nothing to return to in
// October.
TEST_F(OutfitSettingsTest, AChoiceNotOfferedSelectsNothingAndStaysStored) {
  choice.set("pumpkin");
  today = QDate(2026, 11, 15);
  auto settings = pane();
  EXPECT_EQ(settings->picker()->currentIndex(), -1);
  EXPECT_EQ(choice(), "pumpkin");
  // Shown again in its season, the pane follows the date.
  today = QDate(2026, 10, 20);
  settings->show();
  drainEvents();
  EXPECT_EQ(settings->picker()->currentText(), "Pumpkin hat");
  EXPECT_EQ(choice(), "pumpkin");
}

TEST_F(OutfitSettingsTest, ChoosingStoresTheValueAndANewGoalMovesIntoThePicker) {
  auto settings = pane();
  QComboBox& picker = *settings->picker();
  // Emits the signal a user's pick sends. Emitting it does not move the index, so the text check
  // below proves that the pane itself selects the stored choice.
  picker.activated(picker.findText("None"));
  EXPECT_EQ(choice(), "none");
  EXPECT_EQ(picker.currentText(), "None");

  // Publishing the counters rebuilds the open pane at once. The reference to the picker is used
  // again afterwards, so the rebuild has to refill the same combo box, not replace it.
  stats.set({25, 0, 0, 0});
  EXPECT_EQ(pickerTexts(picker), (QStringList{"Automatic (seasonal)", "None", "", "Beanie", "Bow"}));
  EXPECT_EQ(settings->lockedRowTexts().size(), 3);
  picker.activated(picker.findText("Bow"));
  EXPECT_EQ(choice(), "bow");

  // Sunglasses, Party hat and Crown join the list here, and the rebuild must still leave Bow
  // selected.
  stats.set(everything);
  EXPECT_TRUE(settings->lockedRowTexts().isEmpty());
  EXPECT_EQ(picker.currentText(), "Bow");
}

TEST_F(OutfitSettingsTest, PicturesOnTwentyFourthOfDecemberAndWithEverythingUnlocked) {
  today = QDate(2026, 12, 24);
  // Every counter is above zero and below its goal, so the picture has four locked rows with
  // partial progress.
  stats.set({3, 2, 12, 1});
  auto december = pane();
  savePicture(*december, "december-24");
  EXPECT_EQ(december->picker()->currentText(), "Automatic (Santa hat)");

  stats.set(everything);
  choice.set("crown");
  // The day is still 24 December, but a stored "crown" wins over the seasonal hat, which only the
  // automatic choice follows.
  auto all = pane();
  savePicture(*all, "all-unlocked");
  EXPECT_EQ(all->picker()->currentText(), "Crown");
}

}  // namespace

// The update checker: attention, presenting and releasing the page, the
// schedule, the feed check against a real server, the decision and the snooze.

#include "UpdateCheckerFixture.h"
#include "WhatsNewStore.h"

namespace {

using P = UpdateChecker::Phase;
using S = UpdateChecker::Status;

// An available update wants attention only while the hint is active; a manual offer, the question,
// an installation and a failure want it regardless of the hint. Idle never does by itself, even
// with the hint on.
TEST_F(UpdateCheckerFixture, AttentionFollowsTheStateAndReleasesThePageWhenNothingIsLeft) {
  auto& c = make();
  struct Case {
    P phase;
    bool hint;
    bool wants;
  };
  const Case cases[] = {{P::idle, true, false},       {P::with(P::available, feed(42)), false, false},
                        {P::with(P::available, feed(42)), true, true}, {P::with(P::manual, feed(42)), true, true},
                        {P::asking, false, true},     {P::installing, false, true},
                        {P::failure(std::nullopt, "x"), false, true}};
  for (const Case& k : cases) {
    c.hintActive.set(k.hint);
    c.phase.set(k.phase);
    EXPECT_EQ(c.wantsAttention(), k.wants) << k.phase.kind;
  }
  // With the phase idle, the move offer is the only thing left that can ask for attention.
  c.phase.set(P::idle);
  c.moveOffer.set(true);
  EXPECT_TRUE(c.wantsAttention());

  // Dropping the offer while the page shows releases it by itself.
  expanded = onUpdatePage = true;
  // The pointer is unknown here, so releasing the page collapses the island. The whole event list
  // is compared, which also shows that the phase changes above, made while the island was closed,
  // recorded nothing.
  c.moveOffer.set(false);
  EXPECT_EQ(events, QStringList{"collapse"});
}

// On the 1440-wide frame the zone runs from 720 - 260 = 460 to 720 + 260 = 980. The left edge
// belongs to it and the right edge does not; likewise y = 0 is inside and y = 160 is outside. An
// unknown pointer counts as outside.
TEST_F(UpdateCheckerFixture, FinishKeepsTheIslandOpenOnlyWithThePointerUnderTheNotch) {
  auto& c = make();
  struct Case {
    const char* name;
    std::optional<QPointF> pointer;
    const char* expected;
  };
  // The zone is 520 wide, centred on the screen, and the top 160 high.
  const Case cases[] = {{"centre", QPointF(720, 50), "show overview"}, {"left edge", QPointF(460, 0), "show overview"},
                        {"right edge", QPointF(980, 50), "collapse"},  {"below", QPointF(720, 160), "collapse"},
                        {"unknown", std::nullopt, "collapse"}};
  expanded = onUpdatePage = true;
  for (const Case& k : cases) {
    events.clear();
    pointer = k.pointer;
    c.finish();
    EXPECT_EQ(events, QStringList{k.expected}) << k.name;
  }
  // finish() acts only when the island is expanded and also shows the update page. Each of these
  // two calls lacks one of the conditions, so neither may record an event.
  events.clear();
  onUpdatePage = false;
  c.finish();
  expanded = false;
  onUpdatePage = true;
  c.finish();
  EXPECT_TRUE(events.isEmpty());
}

// Two requests made while the island is busy merge into one opening. The page appears about 1.5 s
// after the island becomes free, not at once: 1.4 s is too early and 1.6 s is enough.
TEST_F(UpdateCheckerFixture, PresentWaitsForTheIslandToBeFreeThenOpensThePageOnce) {
  auto& c = make();
  c.moveOffer.set(true);
  expanded = true;
  c.present();
  c.present();
  scheduler.advance(5);
  EXPECT_TRUE(events.isEmpty());
  expanded = false;
  // The checker learns that the island is free through this callback, and the wait starts from
  // here. The 5 s spent while it was expanded do not count.
  islandChanged();
  scheduler.advance(1.4);
  EXPECT_TRUE(events.isEmpty());
  scheduler.advance(0.2);
  EXPECT_EQ(events, QStringList{"show update"});
  // The request was used up by the opening, so a further island change must not open the page
  // again.
  islandChanged();
  scheduler.advance(5);
  EXPECT_EQ(events, QStringList{"show update"});

  // Nothing left to show by the end of the wait: nothing opens.
  events.clear();
  // The island is already free, so the wait starts without a callback. Whether there is still
  // something to show is decided when the wait ends, not when present() is called.
  c.present();
  c.moveOffer.set(false);
  scheduler.advance(2);
  EXPECT_TRUE(events.isEmpty());
}

// The first start only records the launch time and asks nothing. A second start a day later asks
// at its first tick.
TEST_F(UpdateCheckerFixture, TheQuestionComesOnceADayAfterTheFirstLaunchAndYesChecksAtOnce) {
  serveFeed(feedJson("1.4", 41));
  auto& first = make();
  first.start();
  scheduler.advance(120);
  EXPECT_EQ(first.phase(), P());
  EXPECT_EQ(defaults.value(UpdateChecker::firstLaunchKey).numberValue(), wallClock);

  // The scheduler has already moved 120 s, so the second start lies 86,520 s after the recorded
  // launch and its first tick 86,640 s after it. `first` is no longer valid once make() has run
  // again.
  wallClock += 86'400;
  auto& next = make();
  next.start();
  scheduler.advance(120);
  EXPECT_EQ(next.phase(), P(P::asking));
  next.phase.set(P::idle);  // dismissed without an answer
  // Three more periods of 900 s bring neither the question back nor a check, because consent has
  // not been given.
  scheduler.advance(900 * 3);
  EXPECT_EQ(next.phase(), P());
  EXPECT_EQ(next.status(), S());

  // The status turns to checking inside the call itself. The answer comes later from the server,
  // whose build 41 equals the running one, so the check ends as up to date.
  next.setConsent(true);
  EXPECT_EQ(next.status(), S(S::checking));
  ASSERT_TRUE(waitUntil([&] { return next.status().kind == S::upToDate; }, 60));
  EXPECT_EQ(defaults.value(UpdateChecker::consentKey).boolValue(), true);
  EXPECT_EQ(defaults.value(UpdateChecker::askedKey).boolValue(), true);
}

// Consent is stored beforehand, so the age of the last check alone decides whether the first tick
// starts one.
TEST_F(UpdateCheckerFixture, TheScheduleChecksSixHoursAfterTheLastCheck) {
  serveFeed(feedJson("1.4", 41));
  defaults.set(UpdateChecker::consentKey, true);
  struct Case {
    const char* name;
    double lastCheckAge;
    bool checks;
  };
  // Six hours are 21,600 s, and the limit itself is already due. A last check dated after the
  // present also counts as due, so a clock that was set back cannot hold checks off.
  const Case cases[] = {{"21,599 s", 21'599, false}, {"21,600 s", 21'600, true}, {"in the future", -60, true}};
  for (const Case& k : cases) {
    // The fake clock is not reset between cases, so the stored time is worked out from the current
    // now(). For the first case it is now + 120 - 21,599, which makes the age exactly 21,599 s
    // when the tick comes at now + 120.
    auto& c = make();
    // The first tick comes 120 s after the start.
    defaults.set(UpdateChecker::lastCheckKey, c.services().now() + 120 - k.lastCheckAge);
    c.start();
    scheduler.advance(120);
    EXPECT_EQ(c.status().kind == S::checking, k.checks) << k.name;
    // Lets a running check end before the next turn destroys its checker. Where none was started,
    // this returns at once.
    waitUntil([&] { return c.status().kind != S::checking; }, 60);
  }
}

// Each case spoils one property and leaves the others intact, so a failure can be traced to a
// single cause.
TEST_F(UpdateCheckerFixture, OnlyAGenuineSmallFeedAnsweredWith200IsBelieved) {
  const std::string good = feedJson("1.5", 42);
  // Trailing spaces keep the JSON valid, and serveFeed() signs them too. The two padded cases
  // therefore differ only in size: 65,536 bytes is the largest feed accepted.
  std::string padded = good + std::string(65'536 - good.size(), ' ');
  std::string changed = good;
  // Turns version 1.5 into 2.5, which leaves the feed readable and of the same length. Only the
  // signature can give it away.
  changed[changed.find("1.5")] = '2';
  struct Case {
    const char* name;
    std::string feed;
    int signatureStatus;
    S::Case expected;
  };
  const Case cases[] = {{"65,536 bytes", padded, 200, S::available},
                        {"65,537 bytes", padded + " ", 200, S::failed},
                        {"signature 404", good, 404, S::failed}};
  for (const Case& k : cases) {
    serveFeed(k.feed);
    // This must follow serveFeed(), which would put the good signature back.
    if (k.signatureStatus != 200) server.serve("/updates/feed.json.sig", LoopbackHttpServer::Response::text(404, ""));
    auto& c = make();
    checkNow(false);
    EXPECT_EQ(c.status().kind, k.expected) << k.name;
  }
  serveFeed(good);
  // The accepted 65,536-byte feed stored a check time. It is removed so that the last expectation
  // can show that a failed check stores none; a stored time would put the next scheduled check off
  // by six hours.
  defaults.remove(UpdateChecker::lastCheckKey);
  // Replaces the feed but leaves the signature that serveFeed() made for the good bytes.
  server.serve("/updates/feed.json", LoopbackHttpServer::Response::text(200, changed));
  auto& c = make();
  checkNow(false);
  EXPECT_EQ(c.status(), S(S::failed));
  EXPECT_EQ(c.phase(), P());
  EXPECT_FALSE(defaults.contains(UpdateChecker::lastCheckKey));
}

TEST_F(UpdateCheckerFixture, AManualCheckOffersTheUpdateAndBringsThePageUp) {
  serveFeed(feedJson("1.5", 42));
  // Build 42 was snoozed an hour ago, so the snooze is still in force. A manual check must offer
  // the update all the same.
  defaults.set(UpdateChecker::snoozedBuildKey, 42);
  defaults.set(UpdateChecker::snoozedAtKey, wallClock - 3600);
  auto& c = make();
  checkNow(true);
  // Outside ~/.local/opt this copy cannot replace itself.
  EXPECT_EQ(c.phase(), P::with(P::manual, feed(42)));
  // The hint is raised in spite of the snooze because the user asked for this check.
  EXPECT_TRUE(c.hintActive());
  S available(S::available);
  available.version = "1.5";
  EXPECT_EQ(c.status(), available);
  EXPECT_EQ(defaults.value(UpdateChecker::lastCheckKey).numberValue(), wallClock);
  // The manual check calls for the page itself; it opens after the same 1.5 s wait that present()
  // has.
  scheduler.advance(1.5);
  EXPECT_EQ(events, QStringList{"show update"});

  // The automatic check of the snoozed build stays quiet.
  c.hintActive.set(false);
  checkNow(false);
  EXPECT_FALSE(c.hintActive());
}

// decide() gets everything as arguments and returns the new phase, hint, status and whether to
// bring the page up, so no checker or server is needed here.
TEST_F(UpdateCheckerFixture, TheDecisionTable) {
  const UpdateFeed newer = feed(42);
  const UpdateFeed::SystemVersion system{2, 36, 0};
  S available(S::available);
  available.version = "1.5";
  S upToDate(S::upToDate);
  // The 7 is the check time passed as decide()'s last argument; it comes back as the date of an
  // up-to-date status.
  upToDate.date = 7;
  S needs(S::needsNewerSystem);
  needs.version = "1.5";
  needs.minimum = "9.0";
  UpdateFeed needsNewer = newer;
  needsNewer.minimumSystemVersion = "9.0";
  struct Case {
    const char* name;
    P current;
    bool hint;
    std::int64_t build;
    const UpdateFeed& feed;
    bool canInstall, snoozed, manual;
    UpdateChecker::CheckOutcome expected;
  };
  // An equal build or a system that is too old (2.36 against 9.0) clears the offer and its hint. A
  // running download and the open question keep their phase, and only the status changes. An
  // automatic check of a snoozed build still stores the offer but leaves the hint off, so
  // wantsAttention() stays false. A manual check overrides the snooze, replaces an earlier failure
  // and brings the page up.
  const Case cases[] = {
      {"same build ends an offer", P::with(P::available, newer), true, 42, newer, true, false, false,
       {P(), false, upToDate, false}},
      {"newer system needed", P::with(P::manual, newer), true, 41, needsNewer, true, false, false,
       {P(), false, needs, false}},
      {"during a download", P::with(P::downloading, newer, 0.3), true, 41, newer, true, false, true,
       {P::with(P::downloading, newer, 0.3), true, available, false}},
      {"while asking", P::asking, false, 41, newer, true, false, false, {P::asking, false, available, false}},
      {"automatic, not snoozed", P(), false, 41, newer, true, false, false,
       {P::with(P::available, newer), true, available, false}},
      {"automatic, snoozed", P(), false, 41, newer, true, true, false,
       {P::with(P::available, newer), false, available, false}},
      {"manual, snoozed, cannot install", P::failure(newer, "x"), false, 41, newer, false, true, true,
       {P::with(P::manual, newer), true, available, true}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(UpdateChecker::decide(k.current, k.hint, k.build, system, k.canInstall, k.snoozed, k.manual, k.feed, 7),
              k.expected)
        << k.name;
}

// A snooze holds while its age is below 86,400 s and the feed has the snoozed build. A newer build
// is therefore announced at once, and a snooze dated after the present does not count.
TEST_F(UpdateCheckerFixture, ASnoozeLastsADayForThatBuildOnly) {
  auto& c = make();
  struct Case {
    const char* name;
    std::int64_t snoozedBuild;
    double age;
    bool snoozed;
  };
  const Case cases[] = {{"86,399 s", 42, 86'399, true},
                        {"86,400 s", 42, 86'400, false},
                        {"in the future", 42, -1, false},
                        {"another build", 41, 10, false}};
  for (const Case& k : cases) {
    defaults.set(UpdateChecker::snoozedBuildKey, k.snoozedBuild);
    // The scheduler is never advanced in this test, so now() equals wallClock and the age is
    // exact.
    defaults.set(UpdateChecker::snoozedAtKey, wallClock - k.age);
    EXPECT_EQ(c.isSnoozed(feed(42)), k.snoozed) << k.name;
  }
  defaults.set(UpdateChecker::snoozedAtKey, "yesterday");
  EXPECT_FALSE(c.isSnoozed(feed(42)));
}

// later() stores the failed feed's build as snoozed, turns the hint off and closes the page. The
// offer comes back as manual because the fixture's empty bundle path cannot be installed over.
TEST_F(UpdateCheckerFixture, LaterSnoozesAndReturnsAFailureToItsOffer) {
  auto& c = make();
  c.hintActive.set(true);
  c.phase.set(P::failure(feed(42), "The download didn't match. Try again."));
  expanded = onUpdatePage = true;
  c.later();
  EXPECT_EQ(c.phase(), P::with(P::manual, feed(42)));
  EXPECT_FALSE(c.hintActive());
  EXPECT_EQ(defaults.value(UpdateChecker::snoozedBuildKey).asInt(), 42);
  EXPECT_EQ(events.last(), "collapse");

  // A failure without a feed has no offer to return to, so the phase becomes idle.
  c.phase.set(P::failure(std::nullopt, "x"));
  c.later();
  EXPECT_EQ(c.phase(), P());
}

TEST_F(UpdateCheckerFixture, WithoutAConfigurationNothingIsAskedOrChecked) {
  config.reset();
  // A launch ten days ago and given consent would otherwise be enough for the question or a
  // scheduled check. The missing configuration must stop both, and the manual check below as well.
  defaults.set(UpdateChecker::firstLaunchKey, wallClock - 10 * 86'400);
  defaults.set(UpdateChecker::consentKey, true);
  auto& c = make();
  c.start();
  scheduler.advance(3600);
  c.check(true);
  EXPECT_FALSE(c.isConfigured());
  EXPECT_EQ(c.phase(), P());
  EXPECT_EQ(c.status(), S());
  EXPECT_EQ(c.changelogPage(), QUrl());
}

// The pages are derived from the configured feed address, one folder above the feed:
// /updates/feed.json leads to /changelog.html and /download.html. No check has to run first.
TEST_F(UpdateCheckerFixture, LinkPagesLieBesideTheFeedsFolder) {
  auto& c = make();
  EXPECT_EQ(c.changelogPage().toString().toStdString(), server.url("/changelog.html"));
  EXPECT_EQ(c.downloadPage().toString().toStdString(), server.url("/download.html"));
  c.phase.set(P::with(P::manual, feed(42)));
  c.openDownloadPage();
  EXPECT_EQ(events.first().toStdString(), "open " + server.url("/download.html"));
  EXPECT_FALSE(c.hintActive());
}

// Starts in turn, each with its build (0: a run from no bundle, as a build
// tree runs), and the title of the what's-new card each start takes.
TEST_F(UpdateCheckerFixture, OnlyANewerBuildOfABundleShowsWhatIsNew) {
  // Without a configuration start() makes no update check, and the what's-new card must work
  // regardless.
  config.reset();
  struct Start {
    std::int64_t build;
    const char* card;  // "" for none
  };
  // A card appears only when a positive build was recorded and the current one is higher. That
  // start records its build, so the next start of the same build shows nothing. A run with build 0
  // records nothing: in the order 1, 0, 2 the last start is still compared with 1. A recorded 0
  // counts as no record.
  struct Case {
    const char* name;
    std::optional<std::int64_t> recorded;  // what an earlier run left
    std::vector<Start> starts;
  } cases[] = {
      {"first start ever", std::nullopt, {{1, ""}, {1, ""}}},
      {"the build tree, then the installed copy", std::nullopt, {{0, ""}, {1, ""}, {1, ""}}},
      {"a 0 an earlier build tree recorded", 0, {{1, ""}}},
      {"an update by other means", std::nullopt, {{1, ""}, {2, "Updated to 1.4"}, {2, ""}}},
      {"a build tree run between two builds", std::nullopt, {{1, ""}, {0, ""}, {2, "Updated to 1.4"}}},
      {"an older build", 3, {{2, ""}}},
  };
  for (const Case& c : cases) {
    // Empties the store in place. The checkers hold a pointer to this object, so it must stay the
    // same object.
    defaults = MemoryUserDefaults();
    if (c.recorded) defaults.set(WhatsNewStore::lastSeenBuildKey, static_cast<double>(*c.recorded));
    for (const Start& start : c.starts) {
      build = start.build;
      // Each make() stands for a new process start with the build just set, while the defaults
      // carry what the earlier starts recorded. The version stays 1.4 throughout, hence the same
      // title in each card.
      auto& checker = make();
      checker.start();
      EXPECT_EQ(checker.whatsNew() ? checker.whatsNew()->title() : QString(), QString::fromUtf8(start.card))
          << c.name << ", build " << start.build;
    }
  }
}

}  // namespace

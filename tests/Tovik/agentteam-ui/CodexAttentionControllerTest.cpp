// The attention controller on a fake clock: banners and their deadlines,
// hover holds, one notice at a time, the wake-ups it schedules by itself,
// sound and reminders, Codex in front, and the island it opens and closes.

#include "CodexAttentionController.h"

#include <gtest/gtest.h>

#include "AttentionFixtures.h"
#include "CodexAttentionSettings.h"
#include "CodexNotificationService.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"

using namespace AttentionFixtures;

namespace {

// The island as a store and the two island notifications, recorded.
struct FakeIsland {
  // An empty rectangle stands for having no island screen, and the controller then shows nothing.
  QRectF screen{0, 0, 1920, 1080};
  bool expanded = false;
  // Only "attention" makes showsAttentionPage true; every other name counts as some other page.
  QString page = "overview";
  std::optional<CodexAttentionNotice> notice;
  // Holds page changes, openings and closings in call order. setNotice is not recorded here, so an
  // empty list does not mean that no notice was shown.
  std::vector<QString> steps;

  // The closures capture this, so the fake must stay at the same address while a controller uses
  // them. Assigning a fresh value to the same object is fine.
  CodexAttentionController::Island island() {
    return {
        .screenFrame = [this] { return screen; },
        .isExpanded = [this] { return expanded; },
        .showsAttentionPage = [this] { return page == "attention"; },
        .setNotice = [this](const std::optional<CodexAttentionNotice>& n) { notice = n; },
        .openOnAttentionPage =
            [this] {
              expanded = true;
              page = "attention";
              steps.push_back("expand");
            },
        .showTeamPage =
            [this] {
              page = "agents";
              steps.push_back("team");
            },
        .collapse =
            [this] {
              expanded = false;
              steps.push_back("collapse");
            },
    };
  }
};

class CodexAttentionControllerTest : public ::testing::Test {
 public:
  CodexAttentionControllerTest() { testApplication(); }

  // Ties dates to the fake scheduler: at scheduler time 1000 this is start, at 1007 it is start +
  // 7. Deadlines and timers therefore move together on one advance.
  CodexDate wallClock() const { return start + (scheduler.now() - 1000.0); }

  // The lambdas read the fixture's members when called, so a test may change frontmost or hovered
  // after this. On a second call the new controller is built before the old one is destroyed,
  // which is why the looping tests shut the old one down first.
  void make() {
    CodexAttentionController::Services s;
    s.scheduler = &scheduler;
    s.now = [this] { return wallClock(); };
    s.island = island.island();
    s.frontmostClass = [this] { return frontmost; };
    s.notchHovered = [this] { return hovered; };
    s.isActive = &isActive;
    s.workspace = &workspace;
    s.application = &application;
    s.settings = &settings;
    s.notifications = &notifications;
    // By default a delivery completes inside the call. With holdDeliveries the callback is parked
    // in held, so a test can change the state before completing it.
    s.deliver = [this](const CodexAttentionNotice& n, std::function<void(bool)> done) {
      deliveries.push_back(n);
      if (holdDeliveries) held.push_back(std::move(done));
      else done(true);
    };
    s.playSound = [this](const QString& name) { sounds.push_back(name); };
    // Repeated values are recorded too, which lets tests use the length of manual as a count of
    // evaluations.
    s.setManualAvailable = [this](bool available) { manual.push_back(available); };
    s.reviewMain = [this](const std::string& id) { opened.push_back("main " + id); };
    s.reviewWorker = [this](const std::string& id) { opened.push_back("worker " + id); };
    // The attempt is recorded before the answer, so a refused opening also leaves an entry.
    s.openCodex = [this](const QString& root, std::function<void(bool)> done) {
      opened.push_back("codex " + root.toStdString());
      done(codexOpens);
    };
    controller = std::make_unique<CodexAttentionController>(std::move(s));
  }

  // reconcile() evaluates the snapshot within the call, so expectations can follow without
  // advancing the clock.
  void apply(const CodexSnapshot& snapshot) {
    controller->snapshot = snapshot;
    controller->reconcile();
  }

  QString shown() const { return island.notice ? island.notice->id : QString(); }

  ManualScheduler scheduler;
  FakeIsland island;
  std::optional<QString> frontmost = QString("kitty");
  bool hovered = false;
  Published<bool> isActive{true};
  NotificationCenter workspace;
  NotificationCenter application;
  MemoryUserDefaults defaults;
  CodexAttentionSettings settings{defaults};
  // Takes the address of settings, which must therefore be declared above it, to be constructed
  // earlier and destroyed later.
  CodexNotificationService notifications{{nullptr, &settings, std::nullopt}};
  std::vector<CodexAttentionNotice> deliveries;
  bool holdDeliveries = false;
  std::vector<std::function<void(bool)>> held;
  std::vector<QString> sounds;
  std::vector<bool> manual;
  std::vector<std::string> opened;
  bool codexOpens = true;
  // Declared last so that it is destroyed first, while the scheduler, centers and settings it
  // points to still exist.
  std::unique_ptr<CodexAttentionController> controller;
};

// The approval id is fixed, so two calls with the same worker id describe the same decision, with
// the notice id "worker|W1|A1" by default.
CodexSnapshot workerWaiting(const std::string& id = "W1") {
  CodexSnapshot s = team();
  s.workers = {approvalWorker(id, "A1")};
  return s;
}

}  // namespace

TEST_F(CodexAttentionControllerTest, ANoticeOpensTheIslandForSevenSecondsWithOneSoundThenCollapsesIt) {
  settings.sound.set(true);
  make();
  apply(workerWaiting());
  EXPECT_EQ(shown(), "worker|W1|A1");
  EXPECT_EQ(island.steps, std::vector<QString>{"expand"});
  EXPECT_EQ(controller->bannerUntil(), wallClock() + 7);
  EXPECT_EQ(sounds, std::vector<QString>{"new-blip"});
  EXPECT_EQ(deliveries.size(), 1u);

  scheduler.advance(6.9);
  EXPECT_EQ(shown(), "worker|W1|A1");
  scheduler.advance(0.1);  // the controller's own wake-up
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(island.steps, (std::vector<QString>{"expand", "collapse"}));
  // Delivered once: later snapshots of the same decision bring nothing new.
  apply(workerWaiting());
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(sounds.size(), 1u);
  // The island can show lead-session reviews: manual review is offered.
  ASSERT_FALSE(manual.empty());
  EXPECT_TRUE(manual.back());
}

TEST_F(CodexAttentionControllerTest, AnApprovalStaysWhileThePointerRestsAndEndsAFractionAfterItLeaves) {
  struct Case {
    bool backOverNotch;
    QString step;
  };
  // Both cases end the notice at the same moment. They differ in what happens to the island: it
  // collapses when the pointer is away, and turns to the team page when the pointer is back over
  // the notch.
  for (const Case& c : {Case{false, "collapse"}, Case{true, "team"}}) {
    // Clears the page, the expanded flag and the steps left by the previous case, since the
    // fixture outlives each controller.
    island = FakeIsland{};
    hovered = true;
    make();
    apply(workerWaiting());
    const QString id = shown();
    // With the pointer over the notch an approval gets no deadline at all, so even a minute does
    // not end it.
    EXPECT_FALSE(controller->bannerUntil());
    scheduler.advance(60);
    EXPECT_EQ(shown(), id);

    controller->hoverReview(id, false);  // the pointer is still over the notch zone
    EXPECT_FALSE(controller->bannerUntil());
    hovered = false;
    // A leave event counts only for the notice being shown; one for another id must not start the
    // countdown.
    controller->hoverReview("another", false);
    EXPECT_FALSE(controller->bannerUntil());
    controller->hoverReview(id, false);
    EXPECT_EQ(controller->bannerUntil(), wallClock() + 0.3);
    // No event is posted here. The controller asks for the hover state again when the 0.3 seconds
    // are over, and that answer picks the step.
    hovered = c.backOverNotch;
    scheduler.advance(0.3);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(island.steps, (std::vector<QString>{"expand", c.step}));
    controller->shutdown();
  }
}

TEST_F(CodexAttentionControllerTest, APermissionReviewComesAfterItsGraceAndGoesAfterSevenSecondsEvenUnderThePointer) {
  hovered = true;
  make();
  CodexSnapshot s = team();
  // The review starts at the present moment, so its age is 0 and the two-second grace lies wholly
  // ahead.
  s.mainReviews = {mainReview(wallClock())};
  apply(s);
  EXPECT_EQ(shown(), "");
  EXPECT_TRUE(controller->hasWakeup());
  scheduler.advance(1.99);
  EXPECT_EQ(shown(), "");
  scheduler.advance(0.01);  // no event but the scheduled one
  EXPECT_EQ(shown(), "main|R1|T1|Bash|k2|");
  // The pointer is over the notch all along, yet the review has a deadline, unlike an approval in
  // the same place.
  EXPECT_EQ(controller->bannerUntil(), wallClock() + 7);
  scheduler.advance(7);
  EXPECT_EQ(shown(), "");
  // Still marked delivered until its window ends, where a wake-up waits.
  EXPECT_TRUE(controller->hasWakeup());
  EXPECT_EQ(controller->policy().delivered.size(), 1u);
  // The review is already 9 seconds old here (1.99 + 0.01 + 7), so 291 more bring it to the end of
  // its 300-second window.
  scheduler.advance(300 - 9);
  EXPECT_TRUE(controller->policy().delivered.empty());
  EXPECT_FALSE(controller->hasWakeup());
}

TEST_F(CodexAttentionControllerTest, OneNoticeAtATimeTheNextInTheSameEvaluationThatEndsTheFirst) {
  make();
  CodexSnapshot s = team();
  s.workers = {approvalWorker("W1", "A1"), approvalWorker("W2", "A2")};
  apply(s);
  EXPECT_EQ(shown(), "worker|W1|A1");
  // Dismissing a waiting notice has no effect on it either: W2 is still delivered once W1 is gone.
  controller->dismiss("worker|W2|A2");  // not the shown one
  EXPECT_EQ(shown(), "worker|W1|A1");

  // W1 leaves the snapshot while its banner is up, so a single reconcile has to hide it and
  // deliver W2, with no timer in between.
  s.workers.erase(s.workers.begin());  // the first was answered
  apply(s);
  EXPECT_EQ(shown(), "worker|W2|A2");
  EXPECT_EQ(deliveries.size(), 2u);
  controller->dismiss("worker|W2|A2");
  EXPECT_EQ(shown(), "");
}

TEST_F(CodexAttentionControllerTest, AnIslandAlreadyOpenOnAnotherPageIsNeitherSwitchedNorClosed) {
  // The notice is still set and still expires, but the controller closes or switches only an
  // island it opened itself, so no step may be recorded.
  island.expanded = true;
  island.page = "clipboard";
  make();
  apply(workerWaiting());
  EXPECT_EQ(shown(), "worker|W1|A1");
  scheduler.advance(7);
  EXPECT_EQ(shown(), "");
  EXPECT_TRUE(island.steps.empty());
  EXPECT_EQ(island.page, "clipboard");
}

TEST_F(CodexAttentionControllerTest, CodexInFrontHidesAtOnceAndOnlyTheReminderComesBackWithoutASound) {
  settings.sound.set(true);
  settings.reminders.set(true);
  make();
  apply(workerWaiting());
  ASSERT_EQ(shown(), "worker|W1|A1");

  ASSERT_TRUE(manual.back());
  frontmost = QString("Codex");
  // Changing frontmost alone goes unnoticed; the notification makes the controller read it again.
  workspace.post(PlatformNotification::didActivateApplication);
  EXPECT_EQ(shown(), "");
  EXPECT_FALSE(manual.back());  // Codex asks itself while it is in front
  EXPECT_FALSE(notifications.registry().canPresent);
  EXPECT_FALSE(controller->hasWakeup());  // no reminder is aimed at while Codex is in front

  // The reminder is timed from the first delivery, and time with Codex in front counts: 30 + 89.99
  // is just short of 120 seconds, and the last 0.01 reaches it.
  scheduler.advance(30);
  frontmost = QString("kitty");
  workspace.post(PlatformNotification::didActivateApplication);
  EXPECT_EQ(shown(), "");  // already delivered
  scheduler.advance(89.99);
  EXPECT_EQ(shown(), "");
  scheduler.advance(0.01);
  ASSERT_EQ(shown(), "worker|W1|A1");
  EXPECT_TRUE(island.notice->isReminder);
  EXPECT_TRUE(deliveries.back().isReminder);
  EXPECT_EQ(sounds.size(), 1u);
  scheduler.advance(600);
  EXPECT_EQ(deliveries.size(), 2u);  // one reminder only
}

TEST_F(CodexAttentionControllerTest, NothingShowsWhileTheSurfaceIsUnavailableAndWhatCameMeanwhileShowsAfter) {
  struct Case {
    const char* name;
    std::function<void(CodexAttentionControllerTest&, bool)> set;
  };
  const std::vector<Case> cases = {
      {"session inactive", [](CodexAttentionControllerTest& t, bool off) { t.isActive.set(!off); }},
      {"no island screen",
       [](CodexAttentionControllerTest& t, bool off) {
         t.island.screen = off ? QRectF() : QRectF(0, 0, 1920, 1080);
         t.application.post(PlatformNotification::screenParametersChanged);
         // A screen change is evaluated one turn later, so the zero advance lets that evaluation
         // run. The session flag needs none, as it takes effect inside set().
         t.scheduler.advance(0);
       }},
  };
  for (const auto& c : cases) {
    // Each case has a new controller that has delivered nothing, so the same decision counts as
    // new again, while the recorded deliveries would carry over.
    deliveries.clear();
    make();
    c.set(*this, true);
    apply(workerWaiting());
    EXPECT_EQ(shown(), "") << c.name;
    EXPECT_TRUE(deliveries.empty()) << c.name;
    EXPECT_FALSE(manual.back()) << c.name;
    c.set(*this, false);
    EXPECT_EQ(shown(), "worker|W1|A1") << c.name;
    EXPECT_TRUE(manual.back()) << c.name;
    controller->shutdown();
  }
}

TEST_F(CodexAttentionControllerTest, TogglesAndScreenChangesReEvaluateOneTurnLater) {
  make();
  // Building the controller may already have reported availability, so the test compares against
  // this count instead of zero.
  const size_t before = manual.size();
  settings.reminders.set(true);
  settings.sound.set(true);
  application.post(PlatformNotification::screenParametersChanged);
  EXPECT_EQ(manual.size(), before);
  scheduler.advance(0);
  EXPECT_EQ(manual.size(), before + 1);  // one evaluation for the three
}

TEST_F(CodexAttentionControllerTest, NoSoundWhenTheNoticeChangedBeforeItsDeliveryCompleted) {
  settings.sound.set(true);
  holdDeliveries = true;
  make();
  apply(workerWaiting());
  ASSERT_EQ(held.size(), 1u);
  apply(team());  // answered meanwhile
  // The delivery reports success, but its notice is no longer shown, and the sound depends on
  // both.
  held[0](true);
  EXPECT_TRUE(sounds.empty());

  apply(workerWaiting("W9"));
  controller.reset();  // gone before its delivery completed
  // The callback outlives the controller and must not touch it. Its index is 1 because the first
  // callback stays in the list after being called.
  held[1](true);
  EXPECT_TRUE(sounds.empty());
}

TEST_F(CodexAttentionControllerTest, OpeningRoutesToTheReviewOrToCodexAndKeepsTheNoticeWhenCodexCannotOpen) {
  make();
  CodexSnapshot s = team();
  // Five seconds old, so past the two-second grace and shown in the first evaluation.
  s.mainReviews = {mainReview(wallClock() + -5.0)};
  apply(s);
  // A copy, because the island's own notice is cleared once the opening succeeds.
  const CodexAttentionNotice review = *island.notice;
  codexOpens = false;
  controller->open(review);
  EXPECT_EQ(shown(), review.id);
  codexOpens = true;
  controller->open(review);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(opened, (std::vector<std::string>{"codex R1", "codex R1"}));

  opened.clear();
  // The snapshot still holds the review, but that was delivered before, so only the two approvals
  // are new. The lead session's comes first, then the worker's.
  s.workers = {approvalWorker("W1", "A1")};
  s.mainApprovals = {mainApproval("M1")};
  apply(s);
  controller->open(*island.notice);
  EXPECT_EQ(shown(), "worker|W1|A1");  // the next one, at once
  controller->open(*island.notice);
  EXPECT_EQ(opened, (std::vector<std::string>{"main M1", "worker W1"}));

  // A notice no longer pending opens nothing.
  const CodexAttentionNotice stale = deliveries.front();
  // The stale notice is the permission review, the first one delivered; the bare team snapshot
  // drops it together with both approvals.
  apply(team());
  controller->open(stale);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(CodexAttentionControllerTest, ShutdownHidesForgetsAndWakesNoMore) {
  make();
  apply(workerWaiting());
  ASSERT_TRUE(controller->hasWakeup());
  controller->shutdown();
  EXPECT_EQ(shown(), "");
  EXPECT_FALSE(controller->hasWakeup());
  EXPECT_EQ(controller->policy(), CodexAttentionPolicy{});
  EXPECT_FALSE(notifications.onOpen);
  // Counted after shutdown, so a report made by shutdown itself does not matter. The session flag,
  // an application switch and the passing of time must then add none.
  const auto count = manual.size();
  isActive.set(false);
  workspace.post(PlatformNotification::didActivateApplication);
  scheduler.advance(600);
  EXPECT_EQ(manual.size(), count);
}

TEST(CodexAttentionControllerZone, TheNotchZoneHangsFromTheTopOfTheIslandScreen) {
  // The centre is at 1920 + 720 = 2640. The zone reaches 260 to the left, where 261 is outside,
  // and ends before 160 below the top edge. The point at x 640 lies left of this screen
  // altogether, which catches a zone computed without the screen's offset.
  const QRectF screen(1920, 0, 1440, 900);  // a second screen to the right
  const std::vector<std::pair<QPointF, bool>> points = {
      {{2640, 0}, true},  {{2640 - 260, 159}, true}, {{2640 + 259, 10}, true},
      {{2640, 160}, false}, {{2640 - 261, 10}, false}, {{2640 + 261, 10}, false}, {{640, 10}, false}};
  for (const auto& [p, inside] : points)
    EXPECT_EQ(CodexAttentionController::isOverNotch(p, screen), inside) << p.x() << "," << p.y();
}

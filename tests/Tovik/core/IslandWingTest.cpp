// The resting island's right wing: the team strip with its badge button
// over the wing, what a click on the badge opens, and the live activity in
// the strip's place. Pictures go to screenshots/team-strip-*.png and
// screenshots/island-live-*.png for a person to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <utility>

#include "CodexTeam.h"
#include "EqualizerBars.h"
#include "IslandTestFixture.h"
#include "IslandTeamBadge.h"
#include "ShelfStore.h"
#include "TeamSnapshots.h"

namespace {

using TeamSnapshots::approval;
using TeamSnapshots::connected;
using TeamSnapshots::worker;

void save(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  ASSERT_TRUE(image.save(dir + "/" + name));
}

}  // namespace

class IslandWing : public IslandFixture {
 protected:
  void SetUp() override {
    team.snapshot = &snapshot;
    team.reviewMain = [this](const std::string& id) { calls.push_back("reviewMain " + id); };
    team.reviewWorker = [this](const std::string& id) { calls.push_back("reviewWorker " + id); };
    team.openCodex = [this](const QString& root) { calls.push_back("openCodex " + root.toStdString()); };
    CodexTeam::install(&team);
    ShelfStore::shared().files.set({});
    holdStillForPictures();
  }
  void TearDown() override {
    controller.reset();
    CodexTeam::install(nullptr);
  }

  void show(CodexSnapshot s) {
    snapshot.set(std::move(s));
    settleDrawing();
  }
  CodexAttentionBadge& badge() { return controller->rootView()->teamBadge().button(); }
  // The resting island, cropped, on a blue desktop, at a scale.
  QImage resting(double scale) {
    QImage image(QSize(720, 60) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(0x5B, 0x7D, 0xB1));
    controller->rootView()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.copy(QRectF(QPointF(140, 0) * scale, QSizeF(440, 44) * scale).toAlignedRect());
  }
  void shoot(const QString& name) {
    for (double scale : {1.0, 2.0}) save(resting(scale), QStringLiteral("%1@%2x.png").arg(name).arg(int(scale)));
  }

  Published<CodexSnapshot> snapshot;
  CodexTeam team;
  std::vector<std::string> calls;
};

TEST_F(IslandWing, TheBadgeButtonSitsOverTheWingAndOpensTheWaitingDecision) {
  ASSERT_EQ(state.mode(), IslandMode::compact);
  EXPECT_FALSE(badge().isVisible());

  show(connected({}, {approval("M1")}));
  ASSERT_TRUE(badge().isVisible());
  EXPECT_EQ(badge().toolTip(), "Open pending reviews");
  EXPECT_EQ(badge().accessibleName(), "1 pending requests");
  EXPECT_EQ(badge().size(), QSize(20, 20));
  const QRectF wing = controller->rootView()->container().wingFrame(clock.now());
  EXPECT_TRUE(wing.contains(QRectF(badge().geometry())));
  badge().click();
  EXPECT_EQ(calls, std::vector<std::string>{"reviewMain M1"});

  show(connected({worker("w1", CodexWorkerPhase::approval, "#E06C75")}));
  EXPECT_EQ(badge().size(), QSize(13, 13));
  badge().click();
  EXPECT_EQ(calls.back(), "reviewWorker w1");

  // Several waiting: the island opens on the Team page.
  record({NotificationName::islandExpand});
  show(connected({worker("w1", CodexWorkerPhase::approval, "#E06C75")}, {approval("M1")}));
  EXPECT_EQ(badge().accessibleName(), "2 pending requests");
  badge().click();
  ASSERT_EQ(postedNames(), QStringList{NotificationName::islandExpand});
  EXPECT_EQ(posted.back().object.value<IslandView>(), IslandView::agents);
  controller->collapse();
  settleDrawing();
  ASSERT_EQ(state.mode(), IslandMode::compact);

  // The robots are one element for assistive technology, named for every worker.
  show(connected({worker("w1", CodexWorkerPhase::working, "#E06C75"), worker("w2", CodexWorkerPhase::queued, "#98C379")}));
  EXPECT_FALSE(badge().isVisible());
  QWidget& robots = controller->rootView()->teamBadge().robots();
  EXPECT_EQ(robots.parentWidget(), controller->rootView());
  EXPECT_EQ(robots.accessibleName(), "w1, Working; w2, Queued");
  show(connected());
  EXPECT_EQ(robots.parentWidget(), nullptr) << "nothing hidden is listed";

  // A permission review only Codex can show opens its lead task there.
  IslandTeamBadge::open({CodexCompactStrip::Tap::Kind::openCodex, "R1"}, &team, notifications);
  EXPECT_EQ(calls.back(), "openCodex R1");
}

TEST_F(IslandWing, CompactStripsAsPictures) {
  using P = CodexWorkerPhase;
  const std::vector<CodexWorker> five = {
      worker("w1", P::approval, "#E06C75"), worker("w2", P::approval, "#98C379"), worker("w3", P::working, "#C678DD"),
      worker("w4", P::thinking, "#61AFEF"), worker("w5", P::queued, "#D19A66")};
  std::vector<CodexMainApproval> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(approval("M" + std::to_string(i)));
  CodexSnapshot review = connected();
  const CodexDate now = CodexDate::fromUnix(double(QDateTime::currentSecsSinceEpoch()));
  review.mainReviews = {TeamSnapshots::review("k", now)};

  const std::vector<std::pair<QString, CodexSnapshot>> strips = {
      {"one-worker", connected({worker("w3", P::working, "#C678DD")})},
      {"two-workers", connected({worker("w3", P::working, "#C678DD"), worker("w4", P::thinking, "#61AFEF")})},
      {"one-and-more", connected(five)},
      {"badge-exclamation", connected({}, {approval("M1")})},
      {"badge-question", review},
      {"badge-nine-plus", connected({}, twelve)},
  };
  for (const auto& [name, s] : strips) {
    show(s);
    shoot("team-strip-" + name);
  }
  EXPECT_EQ(badge().badge().text, "9+");
}

TEST_F(IslandWing, TheLiveActivityAtEachPriorityAsPictures) {
  const QDateTime now = QDateTime::currentDateTime();
  ShelfStore::shared().files.set({QUrl::fromLocalFile("/tmp/a"), QUrl::fromLocalFile("/tmp/b"),
                                  QUrl::fromLocalFile("/tmp/c")});
  settleDrawing();
  shoot("island-live-shelf");
  NowPlaying::shared().isPlaying.set(true);
  settleDrawing();
  shoot("island-live-equalizer");
  CalendarStore::Meeting meeting;
  meeting.title = "Stand-up";
  meeting.start = now.addSecs(290);
  meeting.end = now.addSecs(1200);
  CalendarStore::shared().next.set(meeting);
  settleDrawing();
  shoot("island-live-countdown");
  state.banner.set(NotchBanner{QUuid::createUuid(), "bolt.fill", "Charging", "#FFFFFF"});
  settleDrawing();
  shoot("island-live-banner");
  state.hud.set(NotchHUD{NotchHUD::Kind::volume, 0.62, false});
  settleDrawing();
  shoot("island-live-level");

  // With a worker running the team takes the wing back.
  show(connected({worker("w3", CodexWorkerPhase::working, "#C678DD")}));
  state.hud.set(std::nullopt);
  state.banner.set(std::nullopt);
  settleDrawing();
  EXPECT_TRUE(controller->rootView()->container().strip().showsTeam());
  EXPECT_EQ(controller->rootView()->container().nextWingRedraw(clock.now()), std::nullopt);
  NowPlaying::shared().isPlaying.set(false);
  ShelfStore::shared().files.set({});
}

// The mascot's frames repaint its own part of the resting island, at the
// display's rate: the equaliser beside the notch is not drawn by them, and
// its steps come on its own timeline all the same, each another picture.
TEST_F(IslandWing, TheEqualiserStepsWhileOnlyTheMascotsPartIsDrawn) {
  NowPlaying::shared().isPlaying.set(true);
  settleDrawing();
  IslandContainer& container = controller->rootView()->container();
  ASSERT_EQ(container.strip().showsTeam(), false);
  const QRectF wing = container.wingFrame(clock.now());
  QImage image(QSize(720, 60), QImage::Format_ARGB32_Premultiplied);
  const QRegion leftOfTheWing(QRect(0, 0, int(wing.left()) - 4, 60));
  // Drawn alone, at the image's corner.
  auto wingShown = [&] {
    controller->rootView()->render(&image, QPoint(), QRegion(wing.toAlignedRect()));
    return image.copy(QRect(QPoint(0, 0), wing.toAlignedRect().size()));
  };
  std::vector<QImage> steps{wingShown()};
  auto step = container.wingStep(clock.now());
  ASSERT_TRUE(step.has_value());
  for (int frame = 0; frame < 12; ++frame) {
    clock.advance(1.0 / 60);
    controller->rootView()->render(&image, QPoint(), leftOfTheWing);
    const auto now = container.wingStep(clock.now());
    ASSERT_TRUE(now.has_value());
    EXPECT_NEAR(*container.nextWingRedraw(clock.now()), *now + EqualizerBars::frameInterval, 1e-9);
    if (std::exchange(step, now) == now) continue;
    steps.push_back(wingShown());
  }
  // A step every 50 ms: four in twelve frames, each another picture.
  EXPECT_GE(steps.size(), 4u) << "the mascot's frames took the equaliser's steps";
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_NE(steps[i], steps[i - 1]) << "step " << i;

  NowPlaying::shared().isPlaying.set(false);
}

// The workers' robots: which ones move, the one frame clock that moves them,
// and the desktop's reduce-motion setting (served by a mock of the settings
// portal on a private bus) stilling them all.

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QProcess>
#include <memory>
#include <vector>

#include "../mascot/BotEngineFixture.h"
#include "CodexWorkerCharacterView.h"
#include "DBusMockService.h"
#include "QtTestSupport.h"
#include "ReduceMotion.h"
#include "SettingsPortal.h"

namespace {

CodexWorker worker(CodexWorkerPhase phase) {
  CodexWorker w;
  w.id = "w";
  w.phase = phase;
  w.color = "#5AC8FA";
  return w;
}

// The views of a test share one clock and one reduce-motion value. This is why clock.isTicking()
// can answer whether at least one of them is animating.
class CodexWorkerCharacterTest : public BotEngineFixture {
 protected:
  void SetUp() override {
    testApplication();
    BotEngineFixture::SetUp();
  }

  // The view gets pointers to the fixture's clock and reduceMotion, so it must not outlive the
  // fixture. Views held in local variables of a test body are gone before these members are
  // destroyed. Passing active as false gives a view that stays still whatever its phase.
  std::unique_ptr<CodexWorkerCharacterView> view(CodexWorkerPhase phase, bool active = true) {
    auto v = std::make_unique<CodexWorkerCharacterView>(
        CodexWorkerCharacterView::Services{&clock, &reduceMotion, services()});
    v->setWorker(worker(phase), active);
    return v;
  }

  CodexFrameClock clock{scheduler};
  // Tests change this value and check the views right after, without running the event loop, so
  // views have to react within set().
  Published<bool> reduceMotion{false};
};

}  // namespace

// The second argument tells whether the character is active, the third whether motion is reduced.
// Both must permit motion, and the phase must be one of the four named here; approval is among
// them because the worker is waiting for the user.
TEST(CodexWorkerCharacter, OnlyRunningOrWaitingWorkersAnimateAndOnlyWhenAllowed) {
  for (CodexWorkerPhase phase : codexWorkerPhaseAllCases) {
    const bool moving = phase == CodexWorkerPhase::working || phase == CodexWorkerPhase::thinking ||
                        phase == CodexWorkerPhase::searching || phase == CodexWorkerPhase::approval;
    const auto name = rawValue(phase);
    EXPECT_EQ(CodexWorkerCharacter::animating(worker(phase), true, false), moving) << name;
    EXPECT_FALSE(CodexWorkerCharacter::animating(worker(phase), false, false)) << name;
    EXPECT_FALSE(CodexWorkerCharacter::animating(worker(phase), true, true)) << name;
  }
}

// Queued workers and inactive views never start the clock, so an idle page causes no frame
// wake-ups.
TEST_F(CodexWorkerCharacterTest, TheClockTicksOnlyWhileSomeVisibleCharacterAnimates) {
  auto queued = view(CodexWorkerPhase::queued);
  auto inactive = view(CodexWorkerPhase::working, false);
  EXPECT_FALSE(clock.isTicking());

  auto working = view(CodexWorkerPhase::working);
  auto waiting = view(CodexWorkerPhase::approval);
  EXPECT_TRUE(clock.isTicking());
  // Hiding stops the clock without the views being told. Showing it again resumes ticking, because
  // the animating views are still known to the clock.
  clock.setVisible(false);
  EXPECT_FALSE(clock.isTicking());
  clock.setVisible(true);
  EXPECT_TRUE(clock.isTicking());

  // One of the two animating views turns still, but waiting keeps the clock running. The clock has
  // to follow all its views, not just the last one that changed.
  working->setWorker(worker(CodexWorkerPhase::ready), true);
  EXPECT_TRUE(clock.isTicking());
  // Destroying a view must also take it off the clock; otherwise the clock would go on ticking for
  // a view that no longer exists.
  waiting.reset();
  EXPECT_FALSE(clock.isTicking());
}

// The setting overrides the phase for all views at once, and lifting it restores motion without a
// new setWorker call.
TEST_F(CodexWorkerCharacterTest, ReduceMotionStillsEveryCharacterInItsPhasesPose) {
  auto working = view(CodexWorkerPhase::working);
  auto thinking = view(CodexWorkerPhase::thinking);
  EXPECT_TRUE(clock.isTicking());
  reduceMotion.set(true);
  EXPECT_FALSE(working->isAnimating());
  EXPECT_FALSE(thinking->isAnimating());
  EXPECT_FALSE(clock.isTicking());

  // A still frame shows the phase's state at once, without advancing time.
  working->setWorker(worker(CodexWorkerPhase::failed), true);
  // The false asks for a still frame. The error state is in place after this single call and no
  // tweens are left, so the pose is set directly and not eased in. With no further ticks coming,
  // an unfinished transition would stay frozen halfway.
  working->character().frame(worker(CodexWorkerPhase::failed), false);
  const BotEngine& e = working->character().engine();
  EXPECT_EQ(e.state, BotState::error);
  EXPECT_EQ(e.open, 1);
  EXPECT_EQ(e.tint, 0);
  EXPECT_TRUE(e.tweens.empty());

  // Only thinking is checked, because working now shows a failed worker and would stay still
  // anyway. It is thinking alone that starts the clock again.
  reduceMotion.set(false);
  EXPECT_TRUE(thinking->isAnimating());
  EXPECT_TRUE(clock.isTicking());
}

// The first frame sets the starting time, then the clock jumps by 5. lastTime catches up with now
// in one step, while the engine itself moves only by a capped amount. The gap is thus skipped and
// not replayed over later frames, which would look like a burst of motion.
TEST_F(CodexWorkerCharacterTest, AnAnimatingCharacterAdvancesByCappedFrameSteps) {
  CodexWorkerCharacter character(services());
  character.frame(worker(CodexWorkerPhase::working), true);
  scheduler.advance(5);
  character.frame(worker(CodexWorkerPhase::working), true);
  EXPECT_DOUBLE_EQ(character.engine().lastTime, scheduler.now());
  EXPECT_EQ(character.engine().lookX, 0);
  EXPECT_EQ(character.engine().state, BotState::working);
}

// The settings portal served by python3-dbusmock on a private bus.
class ReducedMotionPortalTest : public CodexWorkerCharacterTest {
 protected:
  void SetUp() override {
    CodexWorkerCharacterTest::SetUp();
    // A skip in SetUp keeps the test body from running, so a machine that cannot start the mock
    // bus reports a skipped test and not a failed one.
    if (auto why = mock.startBus(); !why.empty()) GTEST_SKIP() << why;
  }

  // The portal, answering ReadOne for enable-animations with `animations`.
  void serve(bool animations) {
    // A skip or failed assertion in here returns only from this helper. Callers must therefore
    // check HasFatalFailure() and IsSkipped() before they go on.
    const QString service = QString::fromLatin1(SettingsPortal::service);
    if (auto why = mock.serve(service, SettingsPortal::path, SettingsPortal::interface); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(mock.owns(service));
    QDBusMessage add = QDBusMessage::createMethodCall(service, QString::fromLatin1(SettingsPortal::path),
                                                      QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddMethod"));
    // The arguments of AddMethod are the interface, the method name, its input signature (two
    // strings), its output signature (a variant) and the Python code that makes the reply.
    // serve(false) sends "ret = dbus.Boolean(False)". The reply does not look at the namespace or
    // key it is asked for.
    add << QString::fromLatin1(SettingsPortal::interface) << QStringLiteral("ReadOne") << QStringLiteral("ss")
        << QStringLiteral("v") << QStringLiteral("ret = dbus.Boolean(%1)").arg(animations ? "True" : "False");
    ASSERT_EQ(mock.bus().call(add, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }

  // The portal's signal, sent by the mock from the portal's own name.
  void emitChange(const QString& group, bool animations) {
    QProcess gdbus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points gdbus at the private bus. Without this, --session would reach the bus of the desktop
    // that runs the tests.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), mock.address());
    gdbus.setProcessEnvironment(env);
    // EmitSignal takes its signal arguments as an array of variants, so each is wrapped in one
    // pair of angle brackets. The value has two: the outer pair belongs to the array, the inner
    // one makes the variant that the last letter of "ssv" asks for. With animations false it reads
    // <<false>>.
    const QString args = QStringLiteral("[<'%1'>, <'%2'>, <<%3>>]")
                             .arg(group, QString::fromLatin1(ReduceMotion::settingKey),
                                  animations ? QStringLiteral("true") : QStringLiteral("false"));
    gdbus.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", SettingsPortal::service, "--object-path",
                                          SettingsPortal::path, "--method", "org.freedesktop.DBus.Mock.EmitSignal",
                                          SettingsPortal::interface, "SettingChanged", "ssv", args});
    // Waits for the call to end, so two changes sent in a row leave the mock in that order.
    ASSERT_TRUE(gdbus.waitForFinished(10000));
    ASSERT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
  }

  DBusMockService mock;
};

// The portal reports whether animations are on, while enabled() means that motion is reduced, so
// the two are opposites: true from the desktop gives false here.
TEST_F(ReducedMotionPortalTest, AnimationsSwitchedOffInTheDesktopStillEveryCharacter) {
  serve(true);
  if (HasFatalFailure() || IsSkipped()) return;
  auto portal = ReduceMotion::portal(mock.bus());
  // The views keep a pointer to the portal's value. portal is declared before them and is
  // therefore destroyed after them.
  auto a = std::make_unique<CodexWorkerCharacterView>(
      CodexWorkerCharacterView::Services{&clock, &portal->enabled(), services()});
  auto b = std::make_unique<CodexWorkerCharacterView>(
      CodexWorkerCharacterView::Services{&clock, &portal->enabled(), services()});
  a->setWorker(worker(CodexWorkerPhase::working), true);
  b->setWorker(worker(CodexWorkerPhase::approval), true);
  EXPECT_TRUE(clock.isTicking());

  emitChange(QStringLiteral("org.gnome.desktop.background"), false);
  emitChange(QString::fromLatin1(ReduceMotion::settingNamespace), false);
  // The signal comes in over the bus from another process, so the event loop has to run before the
  // value changes. Once it has, the views and the clock are expected to have followed with no
  // further waiting.
  ASSERT_TRUE(waitUntil([&] { return portal->enabled()(); }));
  EXPECT_FALSE(a->isAnimating());
  EXPECT_FALSE(b->isAnimating());
  EXPECT_FALSE(clock.isTicking());

  // Switching animations back on reaches the same views through the same subscription, and the
  // clock starts again.
  emitChange(QString::fromLatin1(ReduceMotion::settingNamespace), true);
  ASSERT_TRUE(waitUntil([&] { return !portal->enabled()(); }));
  EXPECT_TRUE(clock.isTicking());
}

// Two ways to get a starting value: nothing answers on the bus, which leaves motion on, or the
// portal answers the first read. No change signal is sent in this test, so the value can come only
// from that read.
TEST_F(ReducedMotionPortalTest, TheStartingValueIsReadFromThePortalAndMissingMeansMotion) {
  {
    // The inner block ends this object's life before the mock takes the service name, which keeps
    // the two halves apart.
    auto nobody = ReduceMotion::portal(mock.bus());
    QCoreApplication::processEvents();
    EXPECT_FALSE(nobody->enabled()());
  }
  // The service has to be up before the next portal object is made, because that object's initial
  // read is what is tested. The reply False for animations must turn enabled() to true.
  serve(false);
  if (HasFatalFailure() || IsSkipped()) return;
  auto portal = ReduceMotion::portal(mock.bus());
  EXPECT_TRUE(waitUntil([&] { return portal->enabled()(); }));
}

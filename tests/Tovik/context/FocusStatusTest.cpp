// Do-not-disturb: the flags on a fake desktop and clock, then the desktop's
// real questions on a private bus served by python3-dbusmock: a notification
// daemon with `Inhibited`, and a settings portal answering show-banners.

#include <gtest/gtest.h>

#include <QDBusMessage>

#include "DBusMockService.h"
#include "DesktopNotifications.h"
#include "DoNotDisturb.h"
#include "FocusStatus.h"
#include "ManualScheduler.h"
#include "QtTestSupport.h"
#include "SettingsPortal.h"

namespace {

using Status = PermissionAccess::Status;

// Owns the fake clock that a FocusStatus made here polls on, so the harness has to outlive it. The
// tests declare the harness first, and reverse destruction order then takes care of that.
struct Harness {
  Harness() { testApplication(); }
  // The desktop is captured by reference and asked again at each poll, so it must live longer than
  // the returned object. The reply callback is moved through, which lets the desktop answer at
  // once or much later.
  FocusStatus make(DoNotDisturb& desktop) {
    return FocusStatus({.scheduler = &clock, .readDoNotDisturb = [&desktop](auto reply) { desktop.read(std::move(reply)); }});
  }
  ManualScheduler clock;
};

}  // namespace

TEST(FocusStatusFlags, FollowTheDesktopAtEachPollAndClearWhenItStopsAnswering) {
  Harness h;
  HeadlessDoNotDisturb desktop;
  FocusStatus focus = h.make(desktop);
  EXPECT_EQ(focus.permission.status(), Status::notRequested);
  focus.start();
  // A second start must not add a second timer, or the desktop would be asked twice per interval.
  // The pending count stays at 1.
  focus.start();
  EXPECT_EQ(h.clock.pendingCount(), 1);

  struct Step {
    std::optional<bool> desktop;
    Status status;
    bool authorized;
    bool focused;
  };
  // An empty answer gives `restricted` and also clears the focus left by the step before, as the
  // last row shows after a `true`. An answer of `false` is still an answer: access stays allowed
  // and only the focus goes.
  const std::vector<Step> steps{
      {std::nullopt, Status::restricted, false, false},
      {true, Status::allowed, true, true},
      {false, Status::allowed, true, false},
      {true, Status::allowed, true, true},
      {std::nullopt, Status::restricted, false, false},
  };
  // Each step changes the desktop first and then moves the clock 4.9 s and 0.1 s. The old value
  // has to hold through the first part, and the new one may appear only when the 5 s are full.
  for (const Step& s : steps) {
    desktop.on = s.desktop;
    const bool before = focus.isFocused();
    h.clock.advance(4.9);
    EXPECT_EQ(focus.isFocused(), before);  // not before the poll
    h.clock.advance(0.1);
    EXPECT_EQ(focus.permission.status(), s.status);
    EXPECT_EQ(focus.authorized(), s.authorized);
    EXPECT_EQ(focus.isFocused(), s.focused);
  }

  // Asking the user has nothing to grant: it ends at once.
  focus.permission.requestAccess();
  EXPECT_FALSE(focus.permission.requesting());
}

TEST(FocusStatusFlags, ADesktopSlowerThanThePollIsNotAskedTwice) {
  Harness h;
  int asked = 0;
  std::function<void(std::optional<bool>)> answer;
  // The reply is kept instead of called, so the first question stays open while the clock moves
  // on.
  FocusStatus focus({.scheduler = &h.clock, .readDoNotDisturb = [&](auto reply) {
                       ++asked;
                       answer = std::move(reply);
                     }});
  focus.start();
  // Fifteen seconds cover three poll times, yet the count stays at 1 because the first question
  // has no answer yet. Answering it frees the next poll to ask again.
  h.clock.advance(15);
  EXPECT_EQ(asked, 1);
  answer(true);
  EXPECT_TRUE(focus.isFocused());
  h.clock.advance(5);
  EXPECT_EQ(asked, 2);
}

// The real questions over D-Bus.
class DoNotDisturbOnBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    // A machine that cannot start the private bus skips with the reason; a skip in SetUp also
    // keeps the test body from running.
    if (auto why = mock.startBus(); !why.empty()) GTEST_SKIP() << why;
  }

  void serveNotifications(bool withInhibited) {
    if (auto why = mock.serveTemplate(QStringLiteral("notification_daemon"), DesktopNotifications::service); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(mock.owns(DesktopNotifications::service));
    // The daemon is then on the bus but has no `Inhibited` property, which is the case that must
    // fall back to the banners setting.
    if (!withInhibited) return;
    // The mock gets the property at run time, starting as false. The value is wrapped in a
    // QDBusVariant because the call expects a variant, not a bare boolean. The call blocks, so the
    // property exists before a test goes on to ask for it.
    QDBusMessage add = mockCall(DesktopNotifications::service, DesktopNotifications::path, "AddProperty");
    add << DesktopNotifications::service << QStringLiteral("Inhibited") << QVariant::fromValue(QDBusVariant(false));
    ASSERT_EQ(mock.bus().call(add, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }
  void setInhibited(bool on) {
    QDBusMessage set = QDBusMessage::createMethodCall(DesktopNotifications::service, DesktopNotifications::path,
                                                      "org.freedesktop.DBus.Properties", "Set");
    set << DesktopNotifications::service << QStringLiteral("Inhibited") << QVariant::fromValue(QDBusVariant(on));
    ASSERT_EQ(mock.bus().call(set, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }

  void servePortal() {
    const QString service = QString::fromLatin1(SettingsPortal::service);
    if (auto why = mock.serve(service, SettingsPortal::path, SettingsPortal::interface); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(mock.owns(service));
  }
  // The portal now answers ReadOne for show-banners with `banners`.
  void setBanners(bool banners) {
    // AddMethod takes the interface, the method name, the input and output signatures, and Python
    // code that sets `ret`. Calling it again puts the new answer in place, which is how a test
    // flips the setting while polling goes on. Any other key gets the string 'other', so asking
    // for the wrong setting cannot pass as a boolean.
    QDBusMessage add = mockCall(QString::fromLatin1(SettingsPortal::service), SettingsPortal::path, "AddMethod");
    add << QString::fromLatin1(SettingsPortal::interface) << QStringLiteral("ReadOne") << QStringLiteral("ss")
        << QStringLiteral("v")
        << QStringLiteral("ret = dbus.Boolean(%1) if args == ['org.gnome.desktop.notifications', 'show-banners'] "
                          "else dbus.String('other')")
               .arg(banners ? "True" : "False");
    ASSERT_EQ(mock.bus().call(add, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }

  static QDBusMessage mockCall(const QString& service, const QString& path, const char* method) {
    return QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                          QString::fromLatin1(method));
  }

  // FocusStatus polling the desktop on the private bus; the test moves the
  // poll clock and waits for the answer.
  void pollUntil(FocusStatus& focus, bool focused) {
    // Two kinds of time meet here: the poll is due on the fake clock, but the answer crosses a
    // real bus and needs the event loop, so it is waited for.
    h.clock.advance(FocusStatus::pollInterval);
    EXPECT_TRUE(waitUntil([&] { return focus.isFocused() == focused && focus.authorized(); }, 30)) << focused;
  }

  DBusMockService mock;
  Harness h;
};

TEST_F(DoNotDisturbOnBusTest, TheNotificationServersInhibitedWinsOverTheBannersSetting) {
  serveNotifications(true);
  servePortal();
  setBanners(false);  // would say "focused"
  auto desktop = DoNotDisturb::desktop(mock.bus());
  FocusStatus focus = h.make(*desktop);
  focus.start();
  // Wait for the status first: the focus is also false before any answer, so the next check would
  // prove nothing without it.
  EXPECT_TRUE(waitUntil([&] { return focus.permission.status() == Status::allowed; }, 30));
  EXPECT_FALSE(focus.isFocused());
  setInhibited(true);
  pollUntil(focus, true);
  setInhibited(false);
  pollUntil(focus, false);
}

TEST_F(DoNotDisturbOnBusTest, WithoutInhibitedTheBannersSettingTells) {
  serveNotifications(false);
  servePortal();
  setBanners(true);
  auto desktop = DoNotDisturb::desktop(mock.bus());
  FocusStatus focus = h.make(*desktop);
  focus.start();
  EXPECT_TRUE(waitUntil([&] { return focus.permission.status() == Status::allowed; }, 30));
  EXPECT_FALSE(focus.isFocused());
  // The setting is the opposite of the focus: banners off means do-not-disturb is on.
  setBanners(false);
  pollUntil(focus, true);
  setBanners(true);
  pollUntil(focus, false);
}

TEST_F(DoNotDisturbOnBusTest, NobodyAnsweringIsRestrictedAndNotFocused) {
  // Neither service is put on the bus, so both questions fail and the status must end as
  // restricted instead of staying not requested.
  auto desktop = DoNotDisturb::desktop(mock.bus());
  FocusStatus focus = h.make(*desktop);
  focus.start();
  EXPECT_TRUE(waitUntil([&] { return focus.permission.status() == Status::restricted; }, 30));
  EXPECT_FALSE(focus.isFocused());
  EXPECT_FALSE(focus.authorized());
}

// The session activity notifier against a private D-Bus daemon standing in
// for both buses: the screen saver and a power profile daemon announce
// themselves as the desktop's would.

#include "SessionActivityNotifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStringList>

#include "NotificationCenter.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

namespace P = PlatformNotification;

// Puts two connections on one private daemon: buses[0] goes to the notifier as both of its buses,
// buses[1] plays the desktop. Observers on both notification centers append to the same list, so a
// test sees every announced name in order.
class SessionActivity : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    if (!daemon.start()) GTEST_SKIP() << "no dbus-daemon";
    const QString address = daemon.address();
    // Qt keeps connections by name, so two different names give two separate clients of the
    // daemon.
    for (const char* name : {"notifier", "desktop"})
      buses.push_back(QDBusConnection::connectToBus(address, QString::fromLatin1(name)));
    ASSERT_TRUE(buses[0].isConnected());
    ASSERT_TRUE(buses[1].isConnected());
    for (const QString& n : {P::screensDidSleep, P::screensDidWake, P::sessionDidResignActive})
      workspace.addObserver(n, [this](const Notification& note) { seen << note.name; });
    application.addObserver(P::powerStateDidChange, [this](const Notification& note) { seen << note.name; });
  }
  void TearDown() override {
    // The notifier goes while its connection is still open. This also runs after a skipped SetUp,
    // when the pointer is still null.
    notifier.reset();
    for (const char* name : {"notifier", "desktop"}) QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
  }

  // Sending only queues the signal and returns, so callers must wait for its effect with
  // waitUntil.
  void emitSignal(const QString& path, const QString& interface, const QString& name, const QVariantList& args) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(args);
    buses[1].send(signal);
  }

  PrivateSessionBus daemon;
  std::vector<QDBusConnection> buses;
  NotificationCenter workspace;
  NotificationCenter application;
  std::unique_ptr<SessionActivityNotifier> notifier;
  QStringList seen;
};

TEST_F(SessionActivity, TheScreenSaverDarkensAndWakesTheScreensOncePerChange) {
  notifier = std::make_unique<SessionActivityNotifier>(workspace, application, buses[0], buses[0]);
  drainEvents();
  emitSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", {true});
  emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
  ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }, 10));
  // One sender's messages arrive in order, so by the time the wake is seen the second "active" has
  // been handled too; exactly two names then prove that it added no second sleep.
  emitSignal("/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {false});
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }, 10));
  EXPECT_EQ(seen, (QStringList{P::screensDidSleep, P::screensDidWake}));
}

TEST_F(SessionActivity, ThePowerSaverProfileIsLowPower) {
  // The name must belong to the connection that emits the signals, since a receiver matching on
  // the sender's service name would otherwise not get them.
  ASSERT_TRUE(buses[1].registerService(QStringLiteral("net.hadess.PowerProfiles")));
  notifier = std::make_unique<SessionActivityNotifier>(workspace, application, buses[0], buses[0]);
  drainEvents();
  EXPECT_FALSE(notifier->lowPowerMode());
  const QVariantMap changed{{"ActiveProfile", QStringLiteral("power-saver")}};
  emitSignal("/net/hadess/PowerProfiles", "org.freedesktop.DBus.Properties", "PropertiesChanged",
             {QStringLiteral("net.hadess.PowerProfiles"), changed, QStringList()});
  ASSERT_TRUE(waitUntil([&] { return notifier->lowPowerMode(); }, 10));
  // Checked as soon as the mode flips, without another wait, so the notification has to come in
  // the same run of events.
  EXPECT_EQ(seen, QStringList{P::powerStateDidChange});
  emitSignal("/net/hadess/PowerProfiles", "org.freedesktop.DBus.Properties", "PropertiesChanged",
             {QStringLiteral("net.hadess.PowerProfiles"), QVariantMap{{"ActiveProfile", "balanced"}}, QStringList()});
  ASSERT_TRUE(waitUntil([&] { return !notifier->lowPowerMode(); }, 10));
  // Leaving the power saver is announced as well, one notification for each change of mode.
  EXPECT_EQ(seen.size(), 2);
}

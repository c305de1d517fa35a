// The charger notice and the battery model against python3-dbusmock's
// UPower on a private system bus.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>

#include "BatteryMonitor.h"
#include "DeviceEvents.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "PeerProcess.h"
#include "PowerSource.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

namespace {

const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString daemonPath = QStringLiteral("/org/freedesktop/UPower");
const QString displayPath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");

// Every test gets its own mock daemon process, so properties set in one do not reach the next.
class UPowerPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    // Qt shares one system bus connection across the process, so the private bus has to be in
    // place before systemBus() is first used.
    if (!privateSystemBus()) GTEST_SKIP() << "no dbus-daemon";
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "no /usr/bin/python3";
    mock_.setProgram(QStringLiteral("/usr/bin/python3"));
    mock_.setArguments({"-m", "dbusmock", "--system", "--template", "upower"});
    mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock_.start();
    ASSERT_TRUE(mock_.waitForStarted(10000));
    QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
    ASSERT_TRUE(bus);
    // Ends on either outcome. If the Python module is missing the process exits quickly, and
    // waiting for the name alone would use up the full 30 seconds.
    const bool owned = waitUntil(
        [&] { return mock_.state() == QProcess::NotRunning || bus->isServiceRegistered(upower).value(); }, 30);
    if (mock_.state() == QProcess::NotRunning) GTEST_SKIP() << "python3-dbusmock is not installed";
    ASSERT_TRUE(owned);
  }
  void TearDown() override {
    // Runs after a skipped SetUp() too, where no mock may have been started or it has already
    // exited.
    if (mock_.state() == QProcess::NotRunning) return;
    mock_.terminate();
    mock_.waitForFinished(10000);
    // The next test's mock must not meet this one's name.
    waitUntil([] { return !QDBusConnection::systemBus().interface()->isServiceRegistered(upower).value(); }, 10);
  }

  static void call(QDBusMessage message) {
    // Blocks until the mock has answered, so the property is set when this returns. The change
    // signal is handled later, once the test runs the event loop in waitUntil().
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 10000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  // A battery at `percent` in UPower's `state` (1 charging, 2 discharging).
  static void setupBattery(double percent, uint state) {
    QDBusMessage m = QDBusMessage::createMethodCall(upower, daemonPath, "org.freedesktop.DBus.Mock", "SetupDisplayDevice");
    // QtDBus derives the call's signature from these C++ types, so the suffixes and casts matter:
    // 2u goes out unsigned, 20.0 as a double and qlonglong as 64 bits. The 3600 is the seconds to
    // empty that later read as 60 minutes.
    m << 2u << state << percent << 20.0 << 100.0 << 10.0 << qlonglong(3600) << qlonglong(0) << true << QString() << 1u;
    call(m);
  }
  static void setProperty(const QString& path, const QString& interface, const QString& name, const QVariant& value) {
    QDBusMessage m = QDBusMessage::createMethodCall(upower, path, "org.freedesktop.DBus.Properties", "Set");
    // Set expects a variant as its third argument. Without the QDBusVariant wrapper the bare value
    // would be sent and the signature would not match.
    m << interface << name << QVariant::fromValue(QDBusVariant(value));
    call(m);
  }
  // The supply flag lives on the daemon object, while state and level live on the display device.
  // Unplugging therefore takes two separate calls.
  static void setOnBattery(bool on) { setProperty(daemonPath, upower, "OnBattery", on); }
  static void setDevice(const QString& name, const QVariant& value) {
    setProperty(displayPath, "org.freedesktop.UPower.Device", name, value);
  }

  // The service wired as in the app, on the real power source.
  struct Wired {
    // Members are built in the order they are declared below, not as listed here. The events
    // member comes after the source, battery, banner, notifications and clock it points to, and
    // the callbacks run only after start().
    Wired()
        : battery([this] { return source.reading(); }),
          events({.banner = &banner,
                  .notifications = &notifications,
                  .scheduler = &clock,
                  .powerState = [this] { return source.reading(); },
                  .refreshBattery = [this] { battery.refresh(); },
                  .watchPower =
                      [this](std::function<void()> handler) {
                        // The count goes up in the same slot that runs the handler, so a test that
                        // sees it from waitUntil() knows the handler has finished as well.
                        QObject::connect(&source, &PowerSource::changed, &source, [this, handler] {
                          ++changes;
                          handler();
                        });
                        // Started only after the connection exists, since the first reading is
                        // announced through the same signal.
                        source.start();
                      },
                  .watchOutput = {}}) {
      notifications.addObserver(NotificationName::triggerEmote,
                                [this](const Notification& n) { emotes.push_back(n.object.value<BotEmote>()); });
    }
    PowerSource source;
    BatteryMonitor battery;
    Published<std::optional<NotchBanner>> banner;
    NotificationCenter notifications;
    ManualScheduler clock;
    DeviceEvents events;
    std::vector<BotEmote> emotes;
    int changes = 0;
  };

  PeerProcess mock_;
};

}  // namespace

TEST_F(UPowerPeer, ChargerNoticesAndTheBatteryModelFollowTheDaemon) {
  // Set before the source starts, so that the first reading already has a battery.
  setupBattery(20, 1);
  Wired w;
  w.events.start();
  ASSERT_TRUE(waitUntil([&] { return w.changes >= 1; }));
  EXPECT_TRUE(w.source.usesUPower());
  EXPECT_EQ(w.battery.percent(), 20);
  EXPECT_TRUE(w.battery.onAC());
  EXPECT_FALSE(w.banner().has_value()) << "the first reading is the start's";

  // The state goes first, so the reading already says discharging when the supply flag flips and
  // the notice is made.
  setDevice("State", 2u);
  setOnBattery(true);
  ASSERT_TRUE(waitUntil([&] { return w.banner().has_value(); }));
  EXPECT_EQ(w.banner()->icon, "battery.25");
  EXPECT_EQ(w.banner()->text, "20%");
  EXPECT_EQ(w.banner()->tintHex, "#F4505E");
  // Unplugging shows a notice but brings no emote; only the return to power below does.
  EXPECT_TRUE(w.emotes.empty());
  EXPECT_FALSE(w.battery.onAC());
  // 3600 seconds to empty make 60 minutes, used now that the battery is discharging.
  EXPECT_EQ(w.battery.minutesLeft(), 60);

  w.banner.set(std::nullopt);
  // Only the supply flag changes and the state is left at discharging, so the bolt follows the
  // power supply and not the charge state.
  setOnBattery(false);
  ASSERT_TRUE(waitUntil([&] { return w.banner().has_value(); }));
  EXPECT_EQ(w.banner()->icon, "bolt.fill");
  EXPECT_EQ(w.emotes, std::vector<BotEmote>{BotEmote::happy});

  setDevice("Percentage", 57.5);
  // The level alone changes here; 57.5 is rounded up to 58 as in PowerReadings.
  ASSERT_TRUE(waitUntil([&] { return w.battery.percent() == 58; }));
}

TEST_F(UPowerPeer, WithoutABatteryThereIsNoLevelAndNeverANotice) {
  Wired w;
  w.events.start();
  ASSERT_TRUE(waitUntil([&] { return w.changes >= 1; }));
  EXPECT_TRUE(w.source.usesUPower());
  setOnBattery(true);
  setOnBattery(false);
  // One change for the start and one for each flip. Waiting for all three makes the missing banner
  // below a real result and not just an early look.
  ASSERT_TRUE(waitUntil([&] { return w.changes >= 3; }));
  EXPECT_FALSE(w.battery.percent().has_value());
  EXPECT_FALSE(w.banner().has_value());
}

TEST(PowerSourceWithoutUPower, ReadsThePowerSupplyFolderAndFollowsItsChanges) {
  testApplication();
  // No mock is started here, so nothing on this bus owns UPower's name and the source has to fall
  // back to the folder.
  if (!privateSystemBus()) GTEST_SKIP() << "no dbus-daemon";
  QTemporaryDir tree;
  // Creates the supply's folder on first use: for "AC/type" that is "AC". Writing again replaces
  // the old content.
  auto write = [&](const QString& file, const QByteArray& value) {
    QDir(tree.path()).mkpath(QFileInfo(file).path());
    QFile f(tree.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(value + "\n");
  };
  write("AC/type", "Mains");
  write("AC/online", "0");
  write("BAT0/type", "Battery");
  write("BAT0/status", "Discharging");
  write("BAT0/capacity", "64");
  // Has to be set before the source starts, so that it reads this tree and not the machine's own.
  qputenv("TOVIK_POWER_SUPPLY_DIR", tree.path().toUtf8());
  PowerSource source;
  int changes = 0;
  QObject::connect(&source, &PowerSource::changed, [&] { ++changes; });
  source.start();
  // The first reading counts as a change, and no file has been touched since, so the count is
  // exactly 1.
  ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
  EXPECT_FALSE(source.usesUPower());
  EXPECT_EQ(source.reading(), (PowerState{false, 64, false, std::nullopt}));

  write("AC/online", "1");
  write("BAT0/status", "Charging");
  // One poll may see the first write alone.
  ASSERT_TRUE(waitUntil([&] { return source.reading() == PowerState{true, 64, true, std::nullopt}; }, 30));
  // One change for the start plus one or two for the writes, depending on whether a poll falls
  // between them.
  EXPECT_GE(changes, 2);
  // The environment belongs to the whole process, and a later test must not be pointed at this
  // temporary folder.
  qunsetenv("TOVIK_POWER_SUPPLY_DIR");
}

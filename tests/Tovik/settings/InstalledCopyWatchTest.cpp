// The stray copy gives way only to this user's copy running from
// ~/.local/opt, on a private session bus with real programs owning the name.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <QDBusConnectionInterface>
#include <unistd.h>

#include "InstalledCopyWatch.h"
#include "PeerProcess.h"
#include "ProcessTestSupport.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Takes the name on the bus at argv[1] and holds it until killed.
constexpr const char* ownerScript =
    "import dbus, sys, time\n"
    "bus = dbus.bus.BusConnection(sys.argv[1])\n"
    "bus.request_name('com.fennowick.Tovik')\n"
    "print('owned', flush=True)\n"
    "time.sleep(120)\n";

struct GiveWay : ::testing::Test {
  void SetUp() override {
    testApplication();
    if (!daemon.start()) GTEST_SKIP() << "no dbus-daemon";
    address = daemon.address();
    bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("stray")));
    ASSERT_TRUE(bus->isConnected());
    watch = std::make_unique<InstalledCopyWatch>(*bus, home.path(), [this] { gaveWay++; });
  }
  void TearDown() override {
    watch.reset();
    bus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("stray"));
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
  }

  // Runs the system's Python from `program` (a copy of it, where given) to
  // own the name, and waits until it does.
  void ownNameFrom(QProcess& owner, const fs::path& program) {
    owner.setProgram(QString::fromStdString(program.string()));
    owner.setArguments({"-c", ownerScript, address});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONHOME", "/usr");
    owner.setProcessEnvironment(env);
    owner.start();
    ASSERT_TRUE(owner.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return owner.canReadLine() || owner.state() == QProcess::NotRunning; }, 30));
    ASSERT_EQ(owner.readLine().trimmed(), "owned") << owner.readAllStandardError().toStdString();
  }

  PrivateSessionBus daemon;
  QString address;
  ProcessTestSupport::TempDir home;
  std::unique_ptr<QDBusConnection> bus;
  std::unique_ptr<InstalledCopyWatch> watch;
  int gaveWay = 0;
};

fs::path systemPython() { return fs::canonical("/usr/bin/python3"); }

TEST_F(GiveWay, ANameTakenByAnotherProgramOrThisProcessChangesNothing) {
  QDBusConnection other = QDBusConnection::connectToBus(address, QStringLiteral("other"));
  ASSERT_TRUE(other.registerService(QString::fromLatin1(InstalledCopyWatch::busName)));
  PeerProcess elsewhere;
  other.unregisterService(QString::fromLatin1(InstalledCopyWatch::busName));
  ownNameFrom(elsewhere, systemPython());
  // A call answered after the owner change: its signal has arrived by then.
  EXPECT_FALSE(bus->interface()->serviceOwner(QString::fromLatin1(InstalledCopyWatch::busName)).value().isEmpty());
  drainEvents();
  EXPECT_EQ(gaveWay, 0);
  elsewhere.kill();
  elsewhere.waitForFinished(5000);
}

TEST_F(GiveWay, TheInstalledCopyTakingTheNameMakesTheStrayCopyGiveWay) {
  const fs::path installed = home.path() / ".local/opt/Tovik/bin/Tovik";
  fs::create_directories(installed.parent_path());
  fs::copy_file(systemPython(), installed);
  fs::permissions(installed, fs::perms::owner_all);
  PeerProcess owner;
  ownNameFrom(owner, installed);
  EXPECT_TRUE(waitUntil([&] { return gaveWay == 1; }, 30));
  // The same process is not this user's when the bus says another user.
  EXPECT_FALSE(InstalledCopyWatch::isInstalledCopy(static_cast<pid_t>(owner.processId()), ::getuid() + 1, home.path()));
  EXPECT_FALSE(InstalledCopyWatch::isInstalledCopy(::getpid(), ::getuid(), home.path()));
  owner.kill();
  owner.waitForFinished(5000);
}

}  // namespace

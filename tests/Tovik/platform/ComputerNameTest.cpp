// The computer's name from a hostname1 stand-in (python3-dbusmock) on a
// private bus, and what is left without it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>

#include "ComputerName.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

namespace {

const QString service = QStringLiteral("org.freedesktop.hostname1");
const QString path = QStringLiteral("/org/freedesktop/hostname1");

std::string hostName() {
  char host[HOST_NAME_MAX + 1] = {};
  ::gethostname(host, sizeof host);
  return host;
}

class ComputerNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    if (!daemon.start()) GTEST_SKIP() << "no dbus-daemon";
    bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(daemon.address(), busName()));
    ASSERT_TRUE(bus->isConnected());
  }
  void TearDown() override {
    if (server.state() != QProcess::NotRunning) {
      server.terminate();
      server.waitForFinished(5000);
    }
    bus.reset();
    QDBusConnection::disconnectFromBus(busName());
  }
  QString busName() const { return QStringLiteral("hostname") + QString::number(quintptr(this)); }

  void serve(const QString& pretty) {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "no /usr/bin/python3";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon.address());
    server.setProcessEnvironment(env);
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments({"-m", "dbusmock", service, path, service});
    server.start();
    ASSERT_TRUE(server.waitForStarted(10000));
    const bool owned = waitUntil(
        [&] { return server.state() == QProcess::NotRunning || bus->interface()->isServiceRegistered(service).value(); },
        30);
    if (server.state() == QProcess::NotRunning) GTEST_SKIP() << "python3-dbusmock is not installed";
    ASSERT_TRUE(owned);
    QDBusMessage add = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddProperty"));
    add << service << QStringLiteral("PrettyHostname") << QVariant::fromValue(QDBusVariant(pretty));
    ASSERT_EQ(bus->call(add, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }
  void rename(const QString& pretty) {
    QDBusMessage set = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << service << QStringLiteral("PrettyHostname") << QVariant::fromValue(QDBusVariant(pretty));
    ASSERT_EQ(bus->call(set, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }

  PrivateSessionBus daemon;
  QProcess server;
  std::unique_ptr<QDBusConnection> bus;
};

TEST_F(ComputerNameTest, FollowsThePrettyNameAndFallsBackToTheHostName) {
  serve(QStringLiteral("Studio Desk"));
  ComputerName name(*bus);
  EXPECT_EQ(name.current(), hostName());  // until the answer arrives
  ASSERT_TRUE(waitUntil([&] { return name.current() == "Studio Desk"; }));
  int changes = 0;
  name.onChange = [&] { ++changes; };
  rename(QStringLiteral("Küchentisch"));
  ASSERT_TRUE(waitUntil([&] { return name.current() == "Küchentisch"; }));
  EXPECT_EQ(changes, 1);
  rename(QString());
  ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
  EXPECT_EQ(name.current(), hostName());
}

TEST_F(ComputerNameTest, WithoutTheServiceItIsTheHostName) {
  ComputerName name(*bus);
  drainEvents();
  EXPECT_EQ(name.current(), hostName());
}

}  // namespace

// The input idle time from GNOME's idle monitor, served on a private session
// bus by python3-dbusmock, and what it answers while nobody serves it.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>

#include "InputIdleTime.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

class MutterInputIdleTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    if (!daemon.start()) GTEST_SKIP() << "no dbus-daemon";
    address = daemon.address();
    bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, busName()));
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
  QString busName() const { return QStringLiteral("idle") + QString::number(quintptr(this)); }

  // The idle monitor, answering `GetIdletime` with `milliseconds`.
  void serve(quint64 milliseconds) {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "no /usr/bin/python3";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    server.setProcessEnvironment(env);
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments({"-m", "dbusmock", MutterInputIdleTime::service, MutterInputIdleTime::path,
                         MutterInputIdleTime::interface});
    server.start();
    ASSERT_TRUE(server.waitForStarted(10000));
    const QString service = QString::fromLatin1(MutterInputIdleTime::service);
    const bool owned = waitUntil(
        [&] { return server.state() == QProcess::NotRunning || bus->interface()->isServiceRegistered(service).value(); },
        30);
    if (server.state() == QProcess::NotRunning) GTEST_SKIP() << "python3-dbusmock is not installed";
    ASSERT_TRUE(owned);
    QDBusMessage add = QDBusMessage::createMethodCall(service, QString::fromLatin1(MutterInputIdleTime::path),
                                                      QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddMethod"));
    add << QString::fromLatin1(MutterInputIdleTime::interface) << QStringLiteral("GetIdletime") << QString()
        << QStringLiteral("t") << QStringLiteral("ret = %1").arg(milliseconds);
    ASSERT_EQ(bus->call(add, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }

  std::optional<double> read() {
    auto idle = InputIdleTime::mutter(*bus);
    std::optional<std::optional<double>> answer;
    idle->read([&](std::optional<double> s) { answer = s; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(std::nullopt);
  }

  PrivateSessionBus daemon;
  QProcess server;
  QString address;
  std::unique_ptr<QDBusConnection> bus;
};

TEST_F(MutterInputIdleTimeTest, ReadsTheMonitorsMilliseconds) {
  serve(93500);
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_EQ(read(), std::optional<double>(93.5));
}

TEST_F(MutterInputIdleTimeTest, WithoutTheMonitorTheIdleTimeIsUnknown) {
  EXPECT_EQ(read(), std::nullopt);
  HeadlessInputIdleTime headless;
  std::optional<double> told = 1;
  headless.read([&](std::optional<double> s) { told = s; });
  EXPECT_EQ(told, std::nullopt);
}

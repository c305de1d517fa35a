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
#include "DBusMockService.h"
#include "QtTestSupport.h"

namespace {

const QString service = QStringLiteral("org.freedesktop.hostname1");
const QString path = QStringLiteral("/org/freedesktop/hostname1");

std::string hostName() {
  // One byte longer than the longest host name and filled with zeros, so the text is terminated
  // even when the name fills the buffer.
  char host[HOST_NAME_MAX + 1] = {};
  ::gethostname(host, sizeof host);
  return host;
}

class ComputerNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    // Skipping in SetUp keeps the test body from running, so machines without the mock's tools
    // report a skip, not a failure.
    if (auto why = mock.startBus(); !why.empty()) GTEST_SKIP() << why;
  }

  void serve(const QString& pretty) {
    if (auto why = mock.serve(service, path, service); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(mock.owns(service));
    QDBusMessage add = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddProperty"));
    // The value travels as a D-Bus variant, hence the explicit wrapper; a bare string would not
    // match the method's signature.
    add << service << QStringLiteral("PrettyHostname") << QVariant::fromValue(QDBusVariant(pretty));
    ASSERT_EQ(mock.bus().call(add, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }
  // Changes the property from outside. The test never tells ComputerName to read again, so it has
  // to notice by itself.
  void rename(const QString& pretty) {
    QDBusMessage set = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << service << QStringLiteral("PrettyHostname") << QVariant::fromValue(QDBusVariant(pretty));
    ASSERT_EQ(mock.bus().call(set, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }

  DBusMockService mock;
};

TEST_F(ComputerNameTest, FollowsThePrettyNameAndFallsBackToTheHostName) {
  serve(QStringLiteral("Studio Desk"));
  if (HasFatalFailure() || IsSkipped()) return;
  ComputerName name(mock.bus());
  // The constructor does not wait for the bus, so a usable name has to be there at once.
  EXPECT_EQ(name.current(), hostName());  // until the answer arrives
  ASSERT_TRUE(waitUntil([&] { return name.current() == "Studio Desk"; }));
  int changes = 0;
  // Installed after the first answer has arrived, so the count covers the two renames alone.
  name.onChange = [&] { ++changes; };
  rename(QStringLiteral("Küchentisch"));
  ASSERT_TRUE(waitUntil([&] { return name.current() == "Küchentisch"; }));
  EXPECT_EQ(changes, 1);
  rename(QString());
  // An empty pretty name counts as none. Waiting for the count, not the name, also shows that
  // falling back is reported as a change.
  ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
  EXPECT_EQ(name.current(), hostName());
}

TEST_F(ComputerNameTest, WithoutTheServiceItIsTheHostName) {
  ComputerName name(mock.bus());
  // Gives a reply or an error from the bus the chance to be handled; neither may replace the host
  // name.
  drainEvents();
  EXPECT_EQ(name.current(), hostName());
}

}  // namespace

// The input idle time from GNOME's idle monitor, served on a private session
// bus by python3-dbusmock, and what it answers while nobody serves it.

#include <gtest/gtest.h>

#include <QDBusMessage>

#include "InputIdleTime.h"
#include "DBusMockBus.h"
#include "QtTestSupport.h"

class MutterInputIdleTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    if (!mock.start()) GTEST_SKIP() << "no dbus-daemon";
  }

  // The idle monitor, answering `GetIdletime` with `milliseconds`.
  void serve(quint64 milliseconds) {
    using M = MutterInputIdleTime;
    switch (mock.serve(M::service, M::path, M::interface)) {
      case DBusMockBus::Served::yes: break;
      case DBusMockBus::Served::noPython: GTEST_SKIP() << "no /usr/bin/python3";
      case DBusMockBus::Served::noDbusmock: GTEST_SKIP() << "python3-dbusmock is not installed";
      case DBusMockBus::Served::notOwned: FAIL() << "the mock monitor never took its name";
    }
    QDBusMessage add = DBusMockBus::mockCall(M::service, M::path, QStringLiteral("AddMethod"));
    add << QString::fromLatin1(M::interface) << QStringLiteral("GetIdletime") << QString() << QStringLiteral("t")
        << QStringLiteral("ret = %1").arg(milliseconds);
    ASSERT_EQ(mock.bus().call(add, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }

  std::optional<double> read() {
    auto idle = InputIdleTime::mutter(mock.bus());
    std::optional<std::optional<double>> answer;
    idle->read([&](std::optional<double> s) { answer = s; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(std::nullopt);
  }

  DBusMockBus mock;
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

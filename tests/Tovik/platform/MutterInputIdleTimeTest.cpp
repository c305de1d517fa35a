// The input idle time from GNOME's idle monitor, served on a private session
// bus by python3-dbusmock, and what it answers while nobody serves it.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>

#include "InputIdleTime.h"
#include "DBusMockService.h"
#include "QtTestSupport.h"

class MutterInputIdleTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    if (auto why = mock.startBus(); !why.empty()) GTEST_SKIP() << why;
  }

  // The idle monitor, answering `GetIdletime` with `milliseconds`.
  void serve(quint64 milliseconds) {
    const QString service = QString::fromLatin1(MutterInputIdleTime::service);
    // A skip inside a helper returns only from the helper, so a test calling this must check for
    // it before going on.
    if (auto why = mock.serve(service, MutterInputIdleTime::path, MutterInputIdleTime::interface); !why.empty())
      GTEST_SKIP() << why;
    ASSERT_TRUE(mock.owns(service));
    QDBusMessage add = QDBusMessage::createMethodCall(service, QString::fromLatin1(MutterInputIdleTime::path),
                                                      QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("AddMethod"));
    // The method takes nothing and returns "t", an unsigned 64-bit number. The last argument is
    // Python code the mock runs for each call, for example "ret = 93500".
    add << QString::fromLatin1(MutterInputIdleTime::interface) << QStringLiteral("GetIdletime") << QString()
        << QStringLiteral("t") << QStringLiteral("ret = %1").arg(milliseconds);
    ASSERT_EQ(mock.bus().call(add, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }

  std::optional<double> read() {
    auto idle = InputIdleTime::mutter(mock.bus());
    // The outer optional tells whether the callback has run, the inner one whether the idle time
    // is known.
    std::optional<std::optional<double>> answer;
    idle->read([&](std::optional<double> s) { answer = s; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // No answer in time also comes out as unknown, but the expectation above has then already
    // failed the test.
    return answer.value_or(std::nullopt);
  }

  DBusMockService mock;
};

TEST_F(MutterInputIdleTimeTest, ReadsTheMonitorsMilliseconds) {
  serve(93500);
  if (HasFatalFailure() || IsSkipped()) return;
  // 93500 milliseconds are expected as 93.5 seconds.
  EXPECT_EQ(read(), std::optional<double>(93.5));
}

TEST_F(MutterInputIdleTimeTest, WithoutTheMonitorTheIdleTimeIsUnknown) {
  // The private bus is up but nothing was served on it, so the callback must still come, with no
  // value.
  EXPECT_EQ(read(), std::nullopt);
  HeadlessInputIdleTime headless;
  // Starting from 1 proves that the callback cleared it; there is no wait, so the answer has to
  // come within the call.
  std::optional<double> told = 1;
  headless.read([&](std::optional<double> s) { told = s; });
  EXPECT_EQ(told, std::nullopt);
}

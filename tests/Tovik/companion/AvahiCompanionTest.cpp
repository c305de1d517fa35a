// The server on a real avahi-daemon (kept off every real network, see
// AvahiDaemon.h) and the phone simulator as a separate process finding it
// there: pairing by QR text and by the six digits, a restart, and a link
// over IPv6 alone, where the address carries its interface.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "AvahiDaemon.h"
#include "CompanionServerBench.h"
#include "CompanionServerText.h"
#include "PeerProcess.h"
#include "TovikPairing/AvahiDnsSd.h"

namespace {

using namespace CompanionTest;

// The simulator's run: every line it printed and its exit code.
struct PhoneRun {
  QStringList lines;
  int exitCode = -1;
  int statuses() const { return static_cast<int>(lines.filter(QRegularExpression("^status ")).size()); }
};

class AvahiCompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    if (std::string why = AvahiDaemon::shared().ensureRunning(family()); !why.empty())
      GTEST_SKIP() << "no private avahi-daemon: " << why;
    bench.services.dnsSd = makeAvahiDnsSd();
    bench.services.time = std::make_shared<SystemContinuousTime>();
  }

  virtual AvahiDaemon::Family family() const { return AvahiDaemon::Family::ipv4; }

  // Starts the phone; it ends by itself once the link closes.
  std::unique_ptr<PeerProcess> phone(const QString& how, const std::string& what, const char* phoneID) {
    auto process = std::make_unique<PeerProcess>();
    process->start(PHONE_SIMULATOR, {how, QString::fromStdString(what), phoneID});
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
  }
  static PhoneRun finish(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
      process.terminate();
      waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10);
    }
    return {QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), process.exitCode()};
  }

  ServerBench bench;
};

TEST_F(AvahiCompanionTest, TheSimulatorPairsByQRTextAndReconnectsAfterARestart) {
  bench.server().beginPairing(false);
  ASSERT_TRUE(waitUntil([&] { return bench.state().invitation.has_value(); })) << bench.state().message;
  const std::string invitation = *bench.state().invitation;
  auto first = phone("invite", invitation, phoneA);
  ASSERT_TRUE(waitUntil([&] { return bench.state().phoneConnected; }, 30)) << bench.state().message;
  EXPECT_TRUE(waitUntil([&] { return first->canReadLine(); }));
  EXPECT_EQ(bench.store->load()->phoneID, phoneA);
  EXPECT_GE(finish(*first).statuses(), 1);

  // The app quits and starts again; the same phone follows the same pairing.
  bench.server_.reset();
  bool restored = false;
  bench.server().restore([&] { restored = true; });
  ASSERT_TRUE(waitUntil([&] { return restored && bench.state().message == CompanionServerText::linked; }, 30))
      << bench.state().message;
  auto again = phone("invite", invitation, phoneA);
  ASSERT_TRUE(waitUntil([&] { return bench.state().phoneConnected; }, 30)) << bench.state().message;
  bench.server().publish();
  EXPECT_TRUE(waitUntil([&] { return bench.server().authenticatedPhones() == 1; }));

  // Another phone holding the same invitation is closed without a word.
  auto stranger = phone("invite", invitation, phoneB);
  ASSERT_TRUE(waitUntil([&] { return stranger->state() == QProcess::NotRunning; }, 30));  // the server runs here
  const PhoneRun strangerRun = finish(*stranger);
  EXPECT_EQ(strangerRun.statuses(), 0);
  EXPECT_EQ(strangerRun.exitCode, 1);
  EXPECT_GE(finish(*again).statuses(), 1);
}

TEST_F(AvahiCompanionTest, TheSimulatorPairsByTheSixDigits) {
  bench.server().beginPairing(true);
  ASSERT_TRUE(waitUntil([&] { return bench.state().shortCode.has_value(); }, 30)) << bench.state().message;
  auto run = phone("code", *bench.state().shortCode, phoneB);
  ASSERT_TRUE(waitUntil([&] { return bench.state().phoneConnected; }, 60)) << bench.state().message;
  EXPECT_EQ(bench.store->load()->phoneID, phoneB);
  EXPECT_FALSE(bench.server().hostRunning());
  EXPECT_TRUE(waitUntil([&] { return run->canReadLine(); }));
  EXPECT_GE(finish(*run).statuses(), 1);
}

class AvahiCompanionIPv6Test : public AvahiCompanionTest {
 protected:
  AvahiDaemon::Family family() const override { return AvahiDaemon::Family::ipv6; }
};

TEST_F(AvahiCompanionIPv6Test, TheSimulatorReachesALinkLocalAddressWithItsInterface) {
  bench.server().beginPairing(false);
  ASSERT_TRUE(waitUntil([&] { return bench.state().invitation.has_value(); })) << bench.state().message;
  auto run = phone("invite", *bench.state().invitation, phoneA);
  ASSERT_TRUE(waitUntil([&] { return bench.state().phoneConnected; }, 30)) << bench.state().message;
  EXPECT_TRUE(waitUntil([&] { return run->canReadLine(); }));
  const PhoneRun done = finish(*run);
  const QStringList connects =
      QString::fromUtf8(run->readAllStandardError()).split('\n').filter(QRegularExpression("^connect "));
  ASSERT_FALSE(connects.isEmpty());
  EXPECT_TRUE(connects.front().startsWith("connect fe80:")) << connects.front().toStdString();
  EXPECT_TRUE(connects.front().endsWith(QStringLiteral("%") + AvahiDaemon::interfaceName)) << connects.front().toStdString();
  EXPECT_GE(done.statuses(), 1);
}

}  // namespace

// The server keeping its pairing in a real gnome-keyring-daemon (private bus,
// temporary home): what secret-tool reads after a pairing, and a locked
// keyring at save and at forget. GLib keeps one session bus per process, so
// each test needs a process of its own, as CTest runs them.
#include <gtest/gtest.h>

#include "CompanionKeychain.h"
#include "CompanionKeychainFixture.h"
#include "CompanionServerBench.h"
#include "CompanionServerText.h"

namespace {

using namespace CompanionTest;

class KeyringCompanionTest : public CompanionKeychainTest {
 protected:
  void SetUp() override {
    CompanionKeychainTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    startKeyring();
    // This process talks to the private keyring itself from now on.
    const QProcessEnvironment env = environment(address);
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
      qputenv(name, env.value(name).toUtf8());
    bench.services.storage = std::make_shared<CompanionKeychain>();
  }

  QString stored() { return run("secret-tool", QStringList{"lookup"} + itemAttributes()); }

  ServerBench bench;
};

TEST_F(KeyringCompanionTest, APairedPhoneIsKeptInTheKeyringAndALockedOneRefusesToForget) {
  auto phone = bench.pairPhone();
  ASSERT_TRUE(bench.state().paired);
  const auto item = nlohmann::json::parse(stored().toStdString());
  EXPECT_EQ(item, bench.server().credential()->toJSON());
  EXPECT_EQ(item["phoneID"], phoneA);

  lockKeyring();
  EXPECT_FALSE(bench.server().forget());
  EXPECT_EQ(bench.state().message, CompanionServerText::forgetFailed);
  EXPECT_FALSE(bench.state().paired);
}

TEST_F(KeyringCompanionTest, ALockedKeyringAtTheFirstHelloEndsThePairing) {
  const CompanionPairing offered = bench.offerQR();
  CompanionPhone phone(offered, bench.server().port());
  ASSERT_TRUE(phone.connect());
  lockKeyring();
  phone.hello(phoneA);
  EXPECT_TRUE(phone.waitForClose());
  EXPECT_TRUE(phone.statuses.empty());
  EXPECT_EQ(bench.state().message, CompanionServerText::saveFailed);
  EXPECT_FALSE(bench.state().paired);
  EXPECT_FALSE(bench.server().isListening());
}

}  // namespace

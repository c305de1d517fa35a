// The credential store against a real gnome-keyring-daemon on a private
// session bus without service activation, in a temporary home. Every call
// runs in its own process with a deadline, so a prompt that waited for
// someone would fail the test instead of hanging it.
#include <gtest/gtest.h>

#include "CompanionKeychainFixture.h"

namespace {

using namespace CompanionTest;

CompanionCredential credential(const std::string& phoneID) {
  CompanionPairing pairing = CompanionPairing::make("Ada's laptop", CodexDate{0});  // long expired: a load ignores it
  return {pairing, phoneID};
}

nlohmann::json loaded(const QString& answer) {
  EXPECT_TRUE(answer.startsWith("loaded ")) << answer.toStdString();
  return nlohmann::json::parse(answer.mid(7).toStdString());
}

TEST_F(CompanionKeychainTest, CredentialSurvivesTheKeyringAndSecretToolReadsIt) {
  startKeyring();
  const auto first = credential("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  EXPECT_EQ(save(first), "saved");
  EXPECT_EQ(nlohmann::json::parse(run("secret-tool", QStringList{"lookup"} + itemAttributes()).toStdString()), first.toJSON());
  EXPECT_EQ(loaded(tool("load")), first.toJSON());

  // A second save replaces the one item.
  const auto second = credential("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  EXPECT_EQ(save(second), "saved");
  EXPECT_EQ(loaded(tool("load")), second.toJSON());
  const QString items = run("secret-tool", QStringList{"search", "--all"} + itemAttributes());
  EXPECT_EQ(items.count("label = "), 1) << items.toStdString();

  EXPECT_EQ(tool("remove"), "removed");
  EXPECT_EQ(tool("load"), "none");
  EXPECT_EQ(tool("remove"), "removed");
}

TEST_F(CompanionKeychainTest, StoredItemsThatHoldNoUsableCredentialAreUnavailable) {
  startKeyring();
  auto json = credential("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0").toJSON();
  auto shortSecret = json;
  shortSecret["pairing"]["secret"] = std::string(40, 'A') + "AA==";  // 31 bytes
  auto notAUUID = json;
  notAUUID["phoneID"] = "phone-1";
  for (const std::string& stored : {std::string("not json"), shortSecret.dump(), notAUUID.dump(), std::string("{}")}) {
    ASSERT_EQ(run("secret-tool", QStringList{"store", "--label=test"} + itemAttributes(), QByteArray::fromStdString(stored)), "");
    EXPECT_EQ(tool("load"), "unavailable") << stored;
  }
}

TEST_F(CompanionKeychainTest, LockedKeyringIsUnavailableWithoutAPrompt) {
  startKeyring();
  const auto stored = credential("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  ASSERT_EQ(save(stored), "saved");
  lockKeyring();
  EXPECT_EQ(tool("load"), "unavailable");
  EXPECT_EQ(save(stored), "unavailable");
  EXPECT_EQ(tool("remove"), "unavailable");
}

TEST_F(CompanionKeychainTest, NoSecretServiceOrNoBusIsUnavailable) {
  const auto stored = credential("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  for (const QString& busAddress : {address, "unix:path=" + home.filePath("no-bus")}) {
    EXPECT_EQ(runOn(busAddress, KEYCHAIN_TOOL, {"load"}), "unavailable");
    EXPECT_EQ(runOn(busAddress, KEYCHAIN_TOOL, {"save"}, QByteArray::fromStdString(stored.toJSON().dump())), "unavailable");
    EXPECT_EQ(runOn(busAddress, KEYCHAIN_TOOL, {"remove"}), "unavailable");
  }
}

}  // namespace

// The signed manifest: a bundle verifies only as the release tool signed it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "UpdateBundleFixture.h"
#include "UpdateManifest.h"

namespace {

namespace fs = std::filesystem;
using namespace UpdateBundleFixture;

struct ManifestTest : ::testing::Test {
  void SetUp() override {
    publicKey = makeKey(dir.path() / "key.pem");
    makeBundle(bundle, "1.1", "2");
    signBundle(bundle, dir.path() / "key.pem");
  }
  ProcessTestSupport::TempDir dir;
  fs::path bundle = dir.path() / "Tovik";
  std::string publicKey;
};

TEST_F(ManifestTest, ASignedBundleVerifiesUnderItsKeyOnly) {
  EXPECT_TRUE(UpdateManifest::verify(bundle, publicKey));
  auto otherKey = makeKey(dir.path() / "other.pem");
  EXPECT_FALSE(UpdateManifest::verify(bundle, otherKey));
  EXPECT_FALSE(UpdateManifest::verify(bundle, ""));
}

TEST_F(ManifestTest, AnyChangeAfterSigningFailsVerification) {
  struct Change {
    const char* name;
    std::function<void(const fs::path&)> apply;
  };
  const Change changes[] = {
      {"extra file", [](const fs::path& b) { writeFile(b / "bin/extra", "x"); }},
      {"extra folder", [](const fs::path& b) { fs::create_directory(b / "share/more"); }},
      {"altered byte", [](const fs::path& b) { writeFile(b / "libexec/tovik/TovikCodexBridge", "helper 1.2", true); }},
      {"removed file", [](const fs::path& b) { fs::remove(b / "bin/Tovik"); }},
      {"changed mode", [](const fs::path& b) { ::chmod((b / "bin/Tovik").c_str(), 0777); }},
      {"retargeted link", [](const fs::path& b) {
         fs::remove(b / "lib/libTovikPairing.so.0");
         fs::create_symlink("../bin/Tovik", b / "lib/libTovikPairing.so.0");
       }},
      {"link out of the bundle", [](const fs::path& b) { fs::create_symlink("../../etc/passwd", b / "lib/out"); }},
      {"absolute link", [](const fs::path& b) { fs::create_symlink("/etc/passwd", b / "lib/out"); }},
      {"fifo", [](const fs::path& b) { ::mkfifo((b / "bin/pipe").c_str(), 0644); }},
      {"manifest edited", [](const fs::path& b) {
         auto text = readFile(b / "share/tovik/manifest.json");
         writeFile(b / "share/tovik/manifest.json", text + " ");
       }},
      {"signature missing", [](const fs::path& b) { fs::remove(b / "share/tovik/manifest.sig"); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    ProcessTestSupport::TempDir copyDir;
    auto copy = copyDir.path() / "Tovik";
    fs::copy(bundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ASSERT_TRUE(UpdateManifest::verify(copy, publicKey));
    change.apply(copy);
    EXPECT_FALSE(UpdateManifest::verify(copy, publicKey));
  }
}

TEST_F(ManifestTest, TheReleaseToolRefusesToSignABundleWithALinkOut) {
  fs::create_symlink("../../outside", bundle / "lib/out");
  int status = 0;
  release("sign-bundle '" + bundle.string() + "' '" + (dir.path() / "key.pem").string() + "'", &status);
  EXPECT_NE(status, 0);
}

TEST(UpdateManifestLinks, StayInsideOnlyWhenTheyNeverClimbAboveTheTop) {
  struct Case {
    const char* link;
    const char* target;
    bool inside;
  };
  const Case cases[] = {
      {"lib/a.so", "a.so.1", true},          {"lib/a.so", "../bin/Tovik", true},
      {"lib/a.so", "../../x", false},        {"a", "..", false},
      {"lib/a.so", "/usr/lib/a.so", false},  {"lib/a.so", "", false},
      {"lib/x/a", "../../lib/../bin", true}, {"lib/a", "./../../x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateManifest::linkStaysInside(c.link, c.target), c.inside) << c.link << " -> " << c.target;
}

}  // namespace

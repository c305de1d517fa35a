// The release tool packs only what the installed copy will take: a bundle
// that breaks the installer's archive rules, or that is not signed as it
// stands, is refused with the reason, and no archive (nor a partial one) is
// left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "UpdateArchiveRules.h"
#include "UpdateBundleFixture.h"
#include "UpdateInstaller.h"

namespace {

namespace fs = std::filesystem;
using namespace UpdateBundleFixture;

// A signed release of 1.1 beside the key that signed it.
struct ReleaseScene {
  ReleaseScene() {
    publicKey = makeKey(key);
    makeBundle(bundle, "1.1", "2", publicKey);
    signBundle(bundle, key);
  }

  // The tool's output, with its exit status in `status`.
  std::string zip(const fs::path& prefix, int& status) {
    return release("zip '" + prefix.string() + "' '" + archive.string() + "'", &status);
  }

  bool noArchive() const {
    auto partial = archive;
    partial += ".partial";
    return !fs::exists(archive) && !fs::exists(partial);
  }

  // Entries the bundle's archive holds: the top folder and everything in it.
  std::uint64_t entries() const {
    std::uint64_t count = 1;
    for (auto it = fs::recursive_directory_iterator(bundle); it != fs::recursive_directory_iterator(); ++it) ++count;
    return count;
  }

  ProcessTestSupport::TempDir dir;
  fs::path key = dir.path() / "key.pem";
  fs::path bundle = dir.path() / "release/Tovik";
  fs::path archive = dir.path() / "Tovik-1.1.zip";
  std::string publicKey;
};

struct ReleaseToolTest : ::testing::Test, ReleaseScene {};

TEST_F(ReleaseToolTest, PacksUpToTheInstallersEntryLimitAndNoFurther) {
  // Filled up to the limit exactly: packed, and the installer takes it.
  fs::create_directories(bundle / "share/filler");
  const std::uint64_t missing = UpdateArchiveRules::largestEntries - entries();
  for (std::uint64_t i = 0; i < missing; ++i) writeFile(bundle / "share/filler" / std::to_string(i), "");
  signBundle(bundle, key);
  ASSERT_EQ(entries(), UpdateArchiveRules::largestEntries);
  int status = -1;
  const std::string out = zip(bundle, status);
  ASSERT_EQ(status, 0) << out;
  const fs::path installed = dir.path() / "opt/Tovik";
  fs::create_directories(installed);
  EXPECT_NO_THROW(UpdateInstaller::replace(installed, UpdateInstaller::prepare(archive, "1.1", 2, installed, publicKey)));

  // One more: the tool refuses, as the installer would have.
  fs::remove(archive);
  writeFile(bundle / "share/filler/one-more", "");
  signBundle(bundle, key);
  EXPECT_NE(zip(bundle, status).find("would not install as an update: it holds more than 20000 files, folders and links"),
            std::string::npos);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(noArchive());
}

// Signing makes the folders the manifest goes into; they are listed in it,
// so the tree packs as signed, with no second signing.
TEST(ReleaseTool, SignsTheFoldersItMakesForTheManifest) {
  for (const char* removed : {"share", "share/tovik"}) {
    SCOPED_TRACE(removed);
    ReleaseScene t;
    fs::remove_all(t.bundle / removed);
    signBundle(t.bundle, t.key);
    ASSERT_TRUE(fs::is_regular_file(t.bundle / "share/tovik/manifest.sig"));
    int status = -1;
    const std::string out = t.zip(t.bundle, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::is_regular_file(t.archive));
  }
}

// Where the manifest's folder cannot be, signing says so in a sentence and
// writes nothing.
TEST(ReleaseTool, SigningWhereAFileStandsInTheManifestsFolderSaysWhy) {
  for (const char* file : {"share", "share/tovik"}) {
    SCOPED_TRACE(file);
    ReleaseScene t;
    fs::remove_all(t.bundle / "share");
    if (std::string(file) != "share") fs::create_directories(t.bundle / "share");
    writeFile(t.bundle / file, "in the way");
    int status = -1;
    const std::string out = release("sign-bundle '" + t.bundle.string() + "' '" + t.key.string() + "'", &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(out, "tovik-release: " + t.bundle.string() + " cannot be signed: " + file +
                       " is not a folder, and the manifest goes in share/tovik.\n");
    EXPECT_EQ(readFile(t.bundle / file), "in the way");
  }
}

TEST(ReleaseTool, RefusesWhatTheInstallerWouldRefuseSayingWhy) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& bundle, const fs::path& key)> change;  // the prefix to pack
    const char* reason;
  };
  const auto resigned = [](std::function<void(const fs::path&)> change) {
    return [change](const fs::path& b, const fs::path& k) {
      change(b);
      signBundle(b, k);
      return b;
    };
  };
  const auto afterSigning = [](std::function<void(const fs::path&)> change) {
    return [change](const fs::path& b, const fs::path&) {
      change(b);
      return b;
    };
  };
  const Case cases[] = {
      {"a set-user-ID program", resigned([](const fs::path& b) { ::chmod((b / "bin/Tovik").c_str(), 04755); }),
       "\"Tovik/bin/Tovik\" has set-user-ID, set-group-ID or sticky bits, which unpacking drops"},
      {"a sticky folder", resigned([](const fs::path& b) { ::chmod((b / "lib").c_str(), 01755); }),
       "\"Tovik/lib\" has set-user-ID"},
      {"a FIFO", afterSigning([](const fs::path& b) { ::mkfifo((b / "bin/pipe").c_str(), 0644); }),
       "\"Tovik/bin/pipe\" is not a file, folder or symbolic link"},
      {"a link out of the bundle", afterSigning([](const fs::path& b) { fs::create_symlink("../../.ssh", b / "lib/keys"); }),
       "\"Tovik/lib/keys\" links outside the bundle"},
      {"an absolute link", afterSigning([](const fs::path& b) { fs::create_symlink("/etc/passwd", b / "lib/passwd"); }),
       "\"Tovik/lib/passwd\" links outside the bundle"},
      {"more bytes than an update may unpack",
       afterSigning([](const fs::path& b) {
         writeFile(b / "share/big", "");
         fs::resize_file(b / "share/big", UpdateArchiveRules::largestBytes);  // sparse: costs no disk
       }),
       "its files hold more than 1073741824 bytes"},
      {"changed after signing", afterSigning([](const fs::path& b) { writeFile(b / "bin/extra", "x"); }),
       "it is not signed as it now stands"},
      {"never signed",
       [](const fs::path& b, const fs::path&) {
         fs::remove(b / "share/tovik/manifest.sig");
         return b;
       },
       "it is not signed as it now stands"},
      {"a file for a bundle",
       [](const fs::path& b, const fs::path&) { return b / "bin/Tovik"; }, "it is not a folder"},
      {"a link to the bundle",
       [](const fs::path& b, const fs::path&) {
         fs::create_symlink(b, b.parent_path() / "Linked");
         return b.parent_path() / "Linked";
       },
       "it is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseScene t;
    const fs::path prefix = c.change(t.bundle, t.key);
    int status = -1;
    const std::string out = t.zip(prefix, status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("tovik-release: " + prefix.string() + " would not install as an update: "), std::string::npos)
        << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_TRUE(t.noArchive());
  }
}

}  // namespace

// Installing an update into a temporary home's ~/.local/opt/Tovik: the
// release tool's archive goes in by swap; every refusal leaves the installed
// copy exactly as it was and no staging folder behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ChildAtWork.h"
#include "UpdateArchiveRules.h"
#include "UpdateBundleFixture.h"
#include "UpdateInstaller.h"

namespace {

namespace fs = std::filesystem;
using namespace UpdateBundleFixture;
using UpdateInstaller::Failure;

// A home with Tovik 1.0 installed and the signed 1.1 release beside it.
struct InstallScene {
  InstallScene() {
    publicKey = makeKey(home / "key.pem");
    makeBundle(installed, "1.0", "1", publicKey);
    signBundle(installed, home / "key.pem");
    makeBundle(release, "1.1", "2", publicKey);
    signBundle(release, home / "key.pem");
    installedDigest = treeDigest(installed);
  }

  fs::path releaseArchive() {
    auto archive = home / "Tovik-1.1.zip";
    int status = -1;
    auto out = UpdateBundleFixture::release("zip '" + release.string() + "' '" + archive.string() + "'", &status);
    EXPECT_EQ(status, 0) << out;
    return archive;
  }

  std::optional<Failure> install(const fs::path& archive, const std::string& version = "1.1", std::int64_t build = 2) {
    try {
      auto staged = UpdateInstaller::prepare(archive, version, build, installed, publicKey);
      UpdateInstaller::replace(installed, staged);
      return std::nullopt;
    } catch (const UpdateInstaller::Error& error) {
      return error.failure();
    }
  }

  // Everything in ~/.local/opt but the installed copy: staging left behind.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(installed.parent_path()))
      if (entry.path() != installed) names.push_back(entry.path().filename());
    return names;
  }

  ProcessTestSupport::TempDir dir;
  fs::path home = dir.path();
  fs::path installed = home / ".local/opt/Tovik";
  fs::path release = home / "release/Tovik";
  std::string publicKey;
  std::string installedDigest;
};

struct InstallerTest : ::testing::Test, InstallScene {};

TEST_F(InstallerTest, TheReleaseToolsArchiveReplacesTheInstalledCopy) {
  auto releaseDigest = treeDigest(release);
  ASSERT_TRUE(UpdateInstaller::canInstall(installed, home));
  EXPECT_EQ(install(releaseArchive()), std::nullopt);
  EXPECT_EQ(treeDigest(installed), releaseDigest);
  EXPECT_EQ(readFile(installed / "bin/Tovik"), "#!/bin/sh\necho Tovik 1.1\n");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(InstallerTest, EveryRefusalKeepsTheInstalledCopyAndLeavesNoStaging) {
  struct Case {
    const char* name;
    Failure expected;
    std::function<void(InstallScene&, ZipWriter&)> build;
    std::string version = "1.1";
    std::int64_t build_ = 2;
    const char* kindEntry = "";
    unsigned kind = 0;  // a special file the entry claims to be
  };
  auto signedTree = [](InstallScene& t, ZipWriter& zip) { zip.addTree(t.release, "Tovik"); };
  auto resigned = [](std::function<void(const fs::path&)> change, const char* key) {
    return [change, key](InstallScene& t, ZipWriter& zip) {
      change(t.release);
      if (std::string(key) == "other") makeKey(t.home / "other.pem");
      signBundle(t.release, t.home / (std::string(key) + ".pem"));
      zip.addTree(t.release, "Tovik");
    };
  };
  auto afterSigning = [](std::function<void(const fs::path&)> change) {
    return [change](InstallScene& t, ZipWriter& zip) {
      change(t.release);
      zip.addTree(t.release, "Tovik");
    };
  };
  auto withEntry = [](const char* name) {
    return [name](InstallScene& t, ZipWriter& zip) {
      zip.addTree(t.release, "Tovik");
      zip.add(name, AE_IFREG);
    };
  };
  const Case cases[] = {
      {"other identifier", Failure::notTovik,
       resigned([](const fs::path& b) { writeInfo(b, {{"CFBundleIdentifier", "org.other"}, {"CFBundleShortVersionString", "1.1"}, {"CFBundleVersion", "2"}}); }, "key")},
      {"information missing", Failure::notTovik, resigned([](const fs::path& b) { fs::remove(b / "share/tovik/bundle.json"); }, "key")},
      {"other version", Failure::wrongVersion, signedTree, "1.2", 2},
      {"other build", Failure::wrongVersion, signedTree, "1.1", 3},
      {"signed by another key", Failure::signature, resigned([](const fs::path&) {}, "other")},
      {"extra file", Failure::signature, afterSigning([](const fs::path& b) { writeFile(b / "bin/extra", "x"); })},
      {"altered file", Failure::signature, afterSigning([](const fs::path& b) { writeFile(b / "bin/Tovik", "evil", true); })},
      {"link out of the bundle", Failure::signature,
       afterSigning([](const fs::path& b) { fs::create_symlink("../../../.ssh", b / "lib/keys"); })},
      {"../escape", Failure::unzip, [](InstallScene& t, ZipWriter& zip) {
         zip.addTree(t.release, "Tovik");
         zip.add("Tovik/../../escape", AE_IFREG, "x");
       }},
      {"absolute path", Failure::unzip, [](InstallScene& t, ZipWriter& zip) {
         zip.addTree(t.release, "Tovik");
         zip.add((t.home / "absolute").string(), AE_IFREG, "x");
       }},
      {"device", Failure::unzip, withEntry("Tovik/bin/null"), "1.1", 2, "Tovik/bin/null", S_IFCHR | 0666},
      // libarchive's zip reader gives a claimed FIFO no special kind: it
      // arrives as a file the manifest does not list.
      {"fifo", Failure::signature, withEntry("Tovik/bin/pipe"), "1.1", 2, "Tovik/bin/pipe", S_IFIFO | 0644},
      {"socket", Failure::unzip, withEntry("Tovik/bin/sock"), "1.1", 2, "Tovik/bin/sock", S_IFSOCK | 0644},
      {"too many entries", Failure::unzip, [](InstallScene& t, ZipWriter& zip) {
         zip.addTree(t.release, "Tovik");
         for (std::uint64_t i = 0; i < UpdateArchiveRules::largestEntries; ++i)
           zip.add("Tovik/many/" + std::to_string(i), AE_IFDIR, "", 0755);
       }},
      {"second top-level item", Failure::notTovik, [](InstallScene& t, ZipWriter& zip) {
         zip.addTree(t.release, "Tovik");
         zip.add("README", AE_IFREG, "x");
       }},
      {"folder named otherwise", Failure::notTovik, [](InstallScene& t, ZipWriter& zip) { zip.addTree(t.release, "tovik"); }},
      {"link named Tovik", Failure::notTovik, [](InstallScene&, ZipWriter& zip) { zip.add("Tovik", AE_IFLNK, "/usr", 0777); }},
      {"not an archive", Failure::unzip, [](InstallScene&, ZipWriter&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallScene t;
    auto archive = t.home / "case.zip";
    if (std::string(c.name) == "not an archive") {
      writeFile(archive, "PK this is not a zip");
    } else {
      ZipWriter zip(archive);
      c.build(t, zip);
    }
    if (c.kind) setUnixMode(archive, c.kindEntry, c.kind);
    EXPECT_EQ(t.install(archive, c.version, c.build_), c.expected);
    EXPECT_EQ(treeDigest(t.installed), t.installedDigest);
    EXPECT_TRUE(t.leftovers().empty());
    EXPECT_FALSE(fs::exists(t.home / ".local/escape") || fs::exists(t.home / "absolute"));
  }
}

TEST(UpdateInstallerBundle, TheBuildTextReadsAsADecimalInteger) {
  struct Case {
    nlohmann::json build;
    bool matches;
  };
  const Case cases[] = {{"42", true}, {"042", true}, {"+42", true}, {"42a", false},
                        {"", false},  {42, false},   {nullptr, false}, {"99999999999999999999", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build.dump());
    ProcessTestSupport::TempDir dir;
    nlohmann::json info = {{"CFBundleIdentifier", "com.fennowick.Tovik"}, {"CFBundleShortVersionString", "2.0"}};
    if (!c.build.is_null()) info["CFBundleVersion"] = c.build;
    writeInfo(dir.path(), info);
    std::optional<Failure> failure;
    try {
      UpdateInstaller::checkBundle(dir.path(), "2.0", 42);
    } catch (const UpdateInstaller::Error& error) {
      failure = error.failure();
    }
    EXPECT_EQ(failure, c.matches ? std::nullopt : std::optional(Failure::wrongVersion));
  }
}

TEST(UpdateInstallerPlace, OnlyAWritableCopyUnderTheHomesOptFolderUpdatesItself) {
  ProcessTestSupport::TempDir dir;
  auto home = dir.path();
  for (auto folder : {".local/opt/Tovik", ".local/opt/apps/Tovik", "Downloads/Tovik", ".local/optional/Tovik", "locked/Tovik"})
    fs::create_directories(home / folder);
  fs::create_symlink(home / "Downloads/Tovik", home / ".local/opt/Linked");
  ::chmod((home / "locked").c_str(), 0555);
  fs::create_symlink(home / "locked/Tovik", home / ".local/opt/Locked");
  EXPECT_TRUE(UpdateInstaller::canInstall(home / ".local/opt/Tovik", home));
  EXPECT_TRUE(UpdateInstaller::canInstall(home / ".local/opt/apps/Tovik", home));
  EXPECT_FALSE(UpdateInstaller::canInstall(home / "Downloads/Tovik", home));
  EXPECT_FALSE(UpdateInstaller::canInstall(home / ".local/optional/Tovik", home));
  EXPECT_FALSE(UpdateInstaller::canInstall(home / ".local/opt/Linked", home));
  EXPECT_FALSE(UpdateInstaller::canInstall(home / ".local/opt", home));
  EXPECT_FALSE(UpdateInstaller::canInstall("/usr", home));
  if (::geteuid() != 0) {
    EXPECT_FALSE(UpdateInstaller::canInstall(home / ".local/opt/Locked", home));
  }
  ::chmod((home / "locked").c_str(), 0755);
}

TEST(UpdateInstallerTexts, EachFailureHasItsSentence) {
  EXPECT_EQ(UpdateInstaller::text(Failure::size), "The download didn't match. Try again.");
  EXPECT_EQ(UpdateInstaller::text(Failure::signature), "The update isn't signed like this Tovik, so it wasn't installed.");
  EXPECT_EQ(UpdateInstaller::Error(Failure::replace).message(),
            "Tovik couldn't replace itself. Download it from the website instead.");
}

TEST_F(InstallerTest, AFailedSwapPutsNothingInPlaceAndRemovesTheStaging) {
  auto staged = UpdateInstaller::prepare(releaseArchive(), "1.1", 2, installed, publicKey);
  std::optional<Failure> failure;
  try {
    UpdateInstaller::replace(home / ".local/opt/Missing/Tovik", staged);
  } catch (const UpdateInstaller::Error& error) {
    failure = error.failure();
  }
  EXPECT_EQ(failure, Failure::replace);
  EXPECT_EQ(treeDigest(installed), installedDigest);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(InstallerTest, AStartRemovesTheStagingOfAKilledUpdateButNotOfARunningOne) {
  const fs::path archive = releaseArchive();
  // A real update process, stopped once its staged copy is unpacked and
  // checked, then killed there.
  ChildAtWork update([&](const ChildAtWork::StopHere& stopHere) {
    try {
      UpdateInstaller::prepare(archive, "1.1", 2, installed, publicKey);
      stopHere();
    } catch (...) {
    }
  });
  ASSERT_TRUE(update.stopped());
  ASSERT_EQ(leftovers().size(), 1u);
  EXPECT_TRUE(UpdateInstaller::isStagingName(leftovers().front())) << leftovers().front();

  for (const fs::path& folder : UpdateInstaller::stagingFolders(installed, home)) UpdateInstaller::removeLeftovers(folder);
  EXPECT_EQ(leftovers().size(), 1u) << "a running update keeps its staging folder";

  update.kill();
  for (const fs::path& folder : UpdateInstaller::stagingFolders(installed, home)) UpdateInstaller::removeLeftovers(folder);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(treeDigest(installed), installedDigest);
}

}  // namespace

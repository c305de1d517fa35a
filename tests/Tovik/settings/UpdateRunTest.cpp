// The installation run end to end: a copy in the temporary home's
// ~/.local/opt/Tovik, a release made by the release tool and served on
// 127.0.0.1, the swap, the relaunch and the new build's first start; and each
// way a run fails, with its sentence, the hint and nothing left behind.

#include "UpdateBundleFixture.h"
#include "UpdateCheckerFixture.h"
#include "UserTemporaryFolder.h"

namespace {

using namespace UpdateBundleFixture;
using P = UpdateChecker::Phase;

// The fixture puts a signed 1.4 (build 41) in the installed place and keeps its digest, so a test
// can tell an untouched copy from a swapped one by comparing whole trees. publish() builds, signs
// and serves build 42, offer() brings a checker to the point where that build is available, and
// install() then runs until ended() holds. The order matters: the check reads the served feed, so
// publish() comes before offer(). Tests without a run use the same copy to look at the clearing of
// leftovers and the offer to move a stray copy.
struct UpdateRun : UpdateCheckerFixture {
  UpdateRun() {
    keyFile = dir.path() / "key.pem";
    publicKey = makeKey(keyFile);
    // One key pair serves for the checker's config, the public key inside the bundles and the
    // feed, so a release signed with keyFile passes unless a test changes something.
    config->publicKey = publicKey;
    makeBundle(installed(), "1.4", "41", publicKey);
    signBundle(installed(), keyFile);
    bundle = installed();
    // Taken after signing, so it describes the copy exactly as a failed run has to leave it.
    before = treeDigest(installed());
  }

  // Packs a release of 1.5 (build 42) signed with `signer` and serves it
  // with a feed announcing it.
  void publish(const fs::path& signer, const std::string& identifier = "com.fennowick.Tovik") {
    const fs::path release = dir.path() / "release/Tovik";
    // A loop publishes several times, and each release must start from an empty tree.
    fs::remove_all(release.parent_path());
    makeBundle(release, "1.5", "42", publicKey);
    // The identifier is rewritten before signing, so the signature covers the edited info and a
    // refusal comes from the identity, not from a broken signature.
    if (identifier != "com.fennowick.Tovik") {
      auto info = nlohmann::json::parse(readFile(release / "share/tovik/bundle.json"));
      info["CFBundleIdentifier"] = identifier;
      writeInfo(release, info);
    }
    signBundle(release, signer);
    // Taken before packing, so comparing the installed tree with it also covers the way through
    // the zip.
    releaseDigest = treeDigest(release);
    const fs::path site = dir.path() / "site";
    fs::create_directories(site);
    // Starting at -1 makes a status that was never filled in fail the assertion.
    int status = -1;
    UpdateBundleFixture::release("zip '" + release.string() + "' '" + (site / "Tovik-1.5.zip").string() + "'", &status);
    ASSERT_EQ(status, 0);
    // The feed is made with keyFile whatever `signer` is, so a release by another signer is still
    // offered and is only refused during the run.
    const std::string out = UpdateBundleFixture::release(
        "feed '" + keyFile.string() + "' '" + (site / "Tovik-1.5.zip").string() + "' '" + site.string() +
            "' --version 1.5 --build 42 --minimum-system 2.17 --zip-url " + server.url("/Tovik-1.5.zip") +
            " --changelog " + server.url("/changelog.html") + " --note 'Faster island' --note 'Fewer crashes'",
        &status);
    ASSERT_EQ(status, 0) << out;
    server.serve("/updates/feed.json", LoopbackHttpServer::Response::fromFile(site / "feed.json"));
    server.serve("/updates/feed.json.sig", LoopbackHttpServer::Response::fromFile(site / "feed.json.sig"));
    // Serving the archive again also undoes the 404 or altered body that an earlier case of a loop
    // put on this path.
    server.serve("/Tovik-1.5.zip", LoopbackHttpServer::Response::fromFile(site / "Tovik-1.5.zip"));
  }

  void offer() {
    make();
    checker->start();
    checkNow(true);
    ASSERT_EQ(checker->phase().kind, P::available);
  }
  // A successful run is recognised by the recorded relaunch, because its phase stays at
  // restarting; the two other ends are phases of their own.
  bool ended() {
    const P::Case kind = checker->phase().kind;
    return !events.filter("relaunch").isEmpty() || kind == P::failed || kind == P::needsRestart;
  }
  // Looks in both places a run works in: the temporary folder, by name prefix, and the folder
  // around the installed copy, where anything beside Tovik counts as left over. Both folders must
  // exist, or the iterator throws.
  bool noUpdateFolderLeft() const {
    for (const auto& entry : fs::directory_iterator(temporary()))
      if (entry.path().filename().string().starts_with("tovik-update-")) return false;
    for (const auto& entry : fs::directory_iterator(installed().parent_path()))
      if (entry.path().filename() != "Tovik") return false;
    return true;
  }

  fs::path keyFile;
  std::string before;
  std::string releaseDigest;
};

TEST_F(UpdateRun, AnUpdateInstallsRelaunchesAndTheNewBuildSaysWhatIsNew) {
  publish(keyFile);
  offer();
  std::vector<P::Case> seen;
  std::vector<double> fractions;
  // Repeated phases of one kind are recorded once, so downloading at 0.3, downloading at 0.7 and
  // installing give two entries in `seen`, while `fractions` keeps both numbers.
  Subscription watch = checker->phase.subscribeToChanges([&](const P& p) {
    if (seen.empty() || seen.back() != p.kind) seen.push_back(p.kind);
    if (p.kind == P::downloading) fractions.push_back(p.fraction);
  });
  checker->install();
  ASSERT_TRUE(waitUntil([&] { return ended(); }, 120));
  EXPECT_EQ(seen, (std::vector<P::Case>{P::downloading, P::installing, P::restarting}));
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_EQ(fractions.back(), 1.0);
  EXPECT_EQ(events.filter("relaunch"), QStringList{"relaunch " + QString::fromStdString((installed() / "bin/Tovik").string())});
  EXPECT_EQ(treeDigest(installed()), releaseDigest);
  EXPECT_TRUE(noUpdateFolderLeft());

  // The new build's first start shows the notes once.
  version = "1.5";
  // From here the fixture poses as the installed release; version and build are set before make()
  // so that the next checker starts as 1.5 (42).
  build = 42;
  auto& next = make();
  next.start();
  ASSERT_TRUE(next.whatsNew());
  EXPECT_EQ(next.whatsNew()->title(), "What's new in 1.5");
  EXPECT_EQ(next.whatsNew()->notes, (QStringList{"Faster island", "Fewer crashes"}));
  // Another checker of the same build stands for a second start, so the notes' having been shown
  // must outlast the first checker.
  auto& again = make();
  again.start();
  EXPECT_FALSE(again.whatsNew());
}

TEST_F(UpdateRun, ARelaunchThatCannotStartAsksForARestart) {
  publish(keyFile);
  offer();
  relaunchWorks = false;
  checker->install();
  ASSERT_TRUE(waitUntil([&] { return ended(); }, 120));
  EXPECT_EQ(checker->phase().kind, P::needsRestart);
  // The swap has already happened when the relaunch fails, so the new tree stays in place.
  EXPECT_EQ(treeDigest(installed()), releaseDigest);
}

TEST_F(UpdateRun, EachFailureNamesItselfLeavesTheCopyAndNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(UpdateRun&)> spoil;
    const char* text;
  };
  const Case cases[] = {
      {"archive 404", [](UpdateRun& t) { t.server.serve("/Tovik-1.5.zip", LoopbackHttpServer::Response::text(404, "")); },
       "The download didn't finish. Check your connection and try again."},
      {"a changed byte",
       [](UpdateRun& t) {
         std::string zip = readFile(t.dir.path() / "site/Tovik-1.5.zip");
         // Flipping one bit in the middle keeps the archive's length, so only a check of its
         // content can notice.
         zip[zip.size() / 2] ^= 1;
         t.server.serve("/Tovik-1.5.zip", LoopbackHttpServer::Response::text(200, zip));
       },
       "The download didn't match. Try again."},
      {"no temporary folder", [](UpdateRun& t) { fs::remove_all(t.temporary()); },
       "The download didn't finish. Check your connection and try again."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::create_directories(temporary());
    publish(keyFile);
    offer();
    // Spoiled after the offer, so the check itself succeeds and the failure belongs to the install
    // run.
    k.spoil(*this);
    checker->install();
    ASSERT_TRUE(waitUntil([&] { return ended(); }, 120));
    EXPECT_EQ(checker->phase(), P::failure(checker->phase().feed, QString::fromUtf8(k.text)));
    // The comparison above takes the feed from the phase itself and would hold without one, so its
    // presence is checked separately.
    EXPECT_TRUE(checker->phase().feed);
    EXPECT_TRUE(checker->hintActive());
    EXPECT_EQ(treeDigest(installed()), before);
    // The last case removes this folder, and listing a missing one would throw.
    fs::create_directories(temporary());
    EXPECT_TRUE(noUpdateFolderLeft());
  }
  // "Try again" once the cause is gone starts a fresh run that succeeds.
  checker->install();
  // The last case spoiled only the folder, which is back, so the served archive is good. Waiting
  // for the relaunch alone keeps another failure from ending the wait.
  ASSERT_TRUE(waitUntil([&] { return !events.filter("relaunch").isEmpty(); }, 120));
  EXPECT_EQ(treeDigest(installed()), releaseDigest);
}

TEST_F(UpdateRun, AReleaseOfAnotherSignerOrIdentityIsRefused) {
  const fs::path otherKey = dir.path() / "other.pem";
  // The returned public key is dropped: the release still carries the usual one, and only its
  // signature comes from this key.
  makeKey(otherKey);
  struct Case {
    const char* name;
    fs::path signer;
    std::string identifier;
    const char* text;
  };
  const Case cases[] = {
      {"another signer", otherKey, "com.fennowick.Tovik", "The update isn't signed like this Tovik, so it wasn't installed."},
      {"another app", keyFile, "org.example.Other", "The download wasn't the expected Tovik."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    publish(k.signer, k.identifier);
    offer();
    checker->install();
    ASSERT_TRUE(waitUntil([&] { return ended(); }, 120));
    EXPECT_EQ(checker->phase().message.toStdString(), k.text);
    EXPECT_EQ(treeDigest(installed()), before);
    EXPECT_TRUE(noUpdateFolderLeft());
  }
}

TEST_F(UpdateRun, ACopyOutsideTheOptFolderIsSentToTheWebsiteWithoutDownloading) {
  publish(keyFile);
  const fs::path stray = dir.path() / "Downloads/Tovik";
  fs::create_directories(stray.parent_path());
  fs::copy(installed(), stray, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  bundle = stray;
  auto& c = make();
  // The phase is set directly, so install() meets an available update without a check having run.
  c.phase.set(P::with(P::available, feed(42)));
  c.install();
  EXPECT_EQ(c.phase().kind, P::manual);
}

TEST_F(UpdateRun, StartClearsOnlyOwnLeftoversAndNeverFollowsALink) {
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  writeFile(outside / "keep", "precious");
  // Four entries try the clearing: a folder with a link inside, a plain file, a link that itself
  // has the prefix, and a folder named without the final dash, which is not the updater's and must
  // stay.
  fs::create_directories(temporary() / "tovik-update-ABC/inner");
  fs::create_symlink(outside, temporary() / "tovik-update-ABC/inner/link");
  writeFile(temporary() / "tovik-update-file", "x");
  fs::create_symlink(outside, temporary() / "tovik-update-x");
  fs::create_directories(temporary() / "tovik-update");
  make().start();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(temporary())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"tovik-update"});
  EXPECT_EQ(readFile(outside / "keep"), "precious");
}

TEST(UserTemporaryFolder, IsPrivateAndRefusedWhenALinkOrAnotherUsers) {
  ProcessTestSupport::TempDir home;
  ASSERT_EQ(::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1), 0);
  auto folder = UserTemporaryFolder::make(home.path());
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, home.path() / "cache/Tovik/tmp");
  // Masking with perms::all leaves the nine access bits and the special bits, so this demands
  // exactly 0700.
  EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);

  fs::remove_all(*folder);
  fs::create_directories(home.path() / "elsewhere");
  fs::create_symlink(home.path() / "elsewhere", *folder);
  EXPECT_FALSE(UserTemporaryFolder::make(home.path()));
  ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(UpdateRun, AStrayWritableCopyIsOfferedTheMoveOnceADayAndABuildTreeOrAnUnkeyedBuildNever) {
  const fs::path stray = dir.path() / "Downloads/Tovik";
  fs::create_directories(stray.parent_path());
  fs::copy(installed(), stray, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  struct Case {
    const char* name;
    fs::path bundle;
    // Counted from the start of the test, not from the case before.
    double hoursLater;
    bool offered;
    bool keyed = true;
  };
  // The offer at 0 blocks the one at 23 but not the one at 24, so a refused start doesn't begin a
  // new day. The later cases lie 72 hours or more after the last offer, so the daily limit can't
  // be what holds them back.
  const Case cases[] = {{"first run outside", stray, 0, true},
                        {"again the same day", stray, 23, false},
                        {"a day later", stray, 24, true},
                        {"installed copy", installed(), 96, false},
                        {"build tree", fs::path(), 200, false},
                        // It cannot update itself anywhere: moving it gains nothing.
                        {"build without an update key", stray, 300, false, false}};
  const double start = wallClock;
  const std::optional<UpdateConfig> keyedConfig = config;
  for (const Case& k : cases) {
    bundle = k.bundle;
    config = k.keyed ? keyedConfig : std::nullopt;
    wallClock = start + k.hoursLater * 3600;
    // Each case makes a new checker, so the time of the last offer has to survive outside it.
    auto& c = make();
    c.start();
    EXPECT_EQ(c.moveOffer(), k.offered) << k.name;
    EXPECT_EQ(c.wantsAttention(), k.offered) << k.name;
  }
}

}  // namespace

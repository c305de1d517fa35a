// The archive download against a real HTTP server on 127.0.0.1, and a whole
// update from the release tool's feed and archive into a temporary home.

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include "BundleInfo.h"
#include "LoopbackHttpServer.h"
#include "QtTestSupport.h"
#include "UpdateBundleFixture.h"
#include "UpdateCrypto.h"
#include "UpdateDownload.h"
#include "UpdateRequest.h"
#include "UserDefaults.h"

namespace {

namespace fs = std::filesystem;
using UpdateInstaller::Failure;
using Response = LoopbackHttpServer::Response;

// Size and digest come from the body the test expects, not from what the server sends. A test
// causes a mismatch by serving something else at `url`.
UpdateFeed feedFor(const std::string& url, const std::string& body) {
  UpdateFeed feed;
  feed.version = "1.1";
  feed.build = 2;
  feed.zip = {QUrl(QString::fromStdString(url)), static_cast<std::int64_t>(body.size()), UpdateCrypto::sha256Hex(body)};
  return feed;
}

struct DownloadTest : ::testing::Test {
  DownloadTest() { testApplication(); }

  // Returns nothing on success and the failure otherwise, so a case can compare both with one
  // expectation. Exceptions of other types pass through and fail the test.
  std::optional<Failure> fetch(const UpdateFeed& feed, std::vector<double>* progress = nullptr) {
    QNetworkAccessManager session;
    try {
      UpdateInstaller::download(feed, dir.path(), session, [&](double fraction) {
        if (progress) progress->push_back(fraction);
      }, "1.0");
      return std::nullopt;
    } catch (const UpdateInstaller::Error& error) {
      return error.failure();
    }
  }

  LoopbackHttpServer server;
  ProcessTestSupport::TempDir dir;
};

TEST_F(DownloadTest, OnlyTheExactBytesNamedByTheFeedAreAccepted) {
  const std::string body(100'000, 'z');
  auto changed = body;
  // Keeps the length at 100,000, so the size check passes and only the digest can reject it.
  changed[70'000] = 'y';
  struct Case {
    const char* name;
    LoopbackHttpServer::Response response;
    std::optional<Failure> expected;
  };
  const Case cases[] = {
      {"exact", Response::text(200, body), std::nullopt},
      {"one byte more", Response::text(200, body + "z"), Failure::size},
      {"one byte short", Response::text(200, body.substr(1)), Failure::size},
      {"changed byte", Response::text(200, changed), Failure::checksum},
      {"not found", Response::text(404, body), Failure::download},
      {"server error", Response::text(500, ""), Failure::download},
      {"redirect on loopback", Response::redirect(server.url("/exact")), std::nullopt},
      {"redirect to localhost", Response::redirect("http://localhost:" + std::to_string(server.port()) + "/exact"),
       Failure::download},
  };
  // The redirect cases need this target, so it is served before the loop.
  server.serve("/exact", Response::text(200, body));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.serve("/case", c.response);
    EXPECT_EQ(fetch(feedFor(server.url("/case"), body)), c.expected);
    if (!c.expected) {
      EXPECT_EQ(ProcessTestSupport::readFile(dir.path() / "Tovik-1.1.zip"), body);
    }
  }
}

// A report is made only when the whole percentage has moved on, not for each piece of data that
// arrives.
TEST_F(DownloadTest, ProgressIsReportedOncePerPercentEndingAtOne) {
  std::vector<double> small;
  server.serve("/small", Response::text(200, std::string(1000, 's')));
  EXPECT_EQ(fetch(feedFor(server.url("/small"), std::string(1000, 's')), &small), std::nullopt);
  // The 1,000 bytes arrive together, so the only report is the final one.
  EXPECT_EQ(small, std::vector<double>{1.0});

  std::string large(10'000'000, 'l');
  ProcessTestSupport::writeFile(dir.path() / "large", large);
  server.serve("/large", Response::fromFile(dir.path() / "large"));
  std::vector<double> steps;
  EXPECT_EQ(fetch(feedFor(server.url("/large"), large), &steps), std::nullopt);
  // One percent is 100,000 bytes here. The values 0 to 100 allow at most 101 reports; the lower
  // limit leaves room for pieces of data that jump over a percent.
  EXPECT_GE(steps.size(), 90u);
  EXPECT_LE(steps.size(), 101u);
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_EQ(steps.back(), 1.0);
}

// Fetches one document through the update request helper.
std::optional<std::string> get(QNetworkAccessManager& session, const QUrl& url) {
  // The caller owns the reply, so it is held here and deleted on every way out. A timeout and a
  // network error both come back as nothing.
  std::unique_ptr<QNetworkReply> reply(UpdateRequest::get(session, url, "1.0"));
  if (!waitUntil([&] { return reply->isFinished(); }, 60)) return std::nullopt;
  if (reply->error() != QNetworkReply::NoError) return std::nullopt;
  return reply->readAll().toStdString();
}

// Runs the whole chain: the release tool packs and signs, the feed is fetched and verified, and
// the archive is downloaded, prepared and swapped in. The installed and the released bundle share
// one key, because the installed copy's public key is what the new feed and archive are checked
// against.
TEST_F(DownloadTest, AReleaseFromTheReleaseToolInstallsIntoTheHomesOptFolder) {
  using namespace UpdateBundleFixture;
  auto home = dir.path() / "home";
  auto installed = home / ".local/opt/Tovik";
  auto publicKey = makeKey(dir.path() / "key.pem");
  makeBundle(installed, "1.0", "1", publicKey);
  signBundle(installed, dir.path() / "key.pem");
  auto releaseBundle = dir.path() / "release/Tovik";
  makeBundle(releaseBundle, "1.1", "2", publicKey);
  signBundle(releaseBundle, dir.path() / "key.pem");
  auto site = dir.path() / "site";
  fs::create_directories(site);
  // Starts as a failure, so the ASSERT cannot pass unless release() reports success.
  int status = -1;
  release("zip '" + releaseBundle.string() + "' '" + (site / "Tovik-1.1.zip").string() + "'", &status);
  ASSERT_EQ(status, 0);
  // The archive must exist before this step, because the feed describes it. The server's address
  // is already known, so the links can be written before anything is served.
  auto out = release("feed '" + (dir.path() / "key.pem").string() + "' '" + (site / "Tovik-1.1.zip").string() + "' '" +
                         site.string() + "' --version 1.1 --build 2 --minimum-system 2.17 --zip-url " +
                         server.url("/Tovik-1.1.zip") + " --changelog " + server.url("/changelog.html") +
                         " --note 'Faster island' --note 'Fewer crashes'",
                     &status);
  ASSERT_EQ(status, 0) << out;
  for (auto name : {"feed.json", "feed.json.sig", "Tovik-1.1.zip"})
    server.serve(std::string("/") + name, LoopbackHttpServer::Response::fromFile(site / name));

  auto info = BundleInfo::read(installed);
  ASSERT_TRUE(info);
  MemoryUserDefaults defaults;
  // Points the installed copy at the loopback server. Only the address is overridden; the public
  // key still comes from the bundle.
  defaults.set("TovikUpdateFeedURLOverride", CodexJSON(server.url("/feed.json")));
  auto config = UpdateConfig::from(*info, defaults);
  ASSERT_TRUE(config);
  QNetworkAccessManager session;
  auto feedBytes = get(session, config->feedURL);
  auto signatureBytes = get(session, signatureURL(config->feedURL));
  ASSERT_TRUE(feedBytes && signatureBytes);
  // Takes the bytes exactly as received, since the signature covers them and not the parsed
  // values.
  auto verified = UpdateFeed::verify(*feedBytes, *signatureBytes, *config);
  ASSERT_TRUE(std::holds_alternative<UpdateFeed>(verified));
  const auto& feed = std::get<UpdateFeed>(verified);
  EXPECT_TRUE(feed.runs(UpdateFeed::currentSystem()));

  ASSERT_TRUE(UpdateInstaller::canInstall(installed, home));
  auto updateFolder = dir.path() / "tovik-update";
  fs::create_directories(updateFolder);
  auto archive = UpdateInstaller::download(feed, updateFolder, session, {}, "1.0");
  // The version and build come from the verified feed and the key from the installed copy, so
  // nothing the archive says about itself sets the expectation.
  auto staged = UpdateInstaller::prepare(archive, feed.version, feed.build, installed, config->publicKey);
  UpdateInstaller::replace(installed, staged);
  // Equal digests show that the installed tree is now the released one, with nothing of version
  // 1.0 mixed in.
  EXPECT_EQ(treeDigest(installed), treeDigest(releaseBundle));
  // The only entry left beside the installation is the installation itself: no staged or replaced
  // copy remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace

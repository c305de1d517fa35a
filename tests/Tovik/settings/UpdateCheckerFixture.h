#pragma once
// An update checker on fakes: preferences in memory, a fake clock for the
// schedule, a fake island, and a real signed feed served on 127.0.0.1.

#include <gtest/gtest.h>

#include <TovikPairing/Base64.h>

#include <QStringList>

#include <memory>
#include <string>

#include "LoopbackHttpServer.h"
#include "ManualScheduler.h"
#include "ProcessTestSupport.h"
#include "QtTestSupport.h"
#include "UpdateChecker.h"
#include "UpdateCrypto.h"
#include "UserDefaults.h"

namespace fs = std::filesystem;

struct UpdateCheckerFixture : ::testing::Test {
  UpdateCheckerFixture() {
    testApplication();
    publicKey = TovikPairing::base64Encode(key.publicKey());
    config = UpdateConfig{QUrl(QString::fromStdString(server.url("/updates/feed.json"))), publicKey};
    fs::create_directories(temporary());
  }

  fs::path home() const { return dir.path() / "home"; }
  fs::path temporary() const { return dir.path() / "cache/tmp"; }
  fs::path installed() const { return home() / ".local/opt/Tovik"; }

  // Calling this again destroys the previous checker, so references from an earlier call dangle.
  // Settings and fake time carry over, which is how tests play a restart.
  UpdateChecker& make() {
    UpdateChecker::Services services;
    services.defaults = &defaults;
    services.config = config;
    services.scheduler = &scheduler;
    // The fake clock starts at 1000, so this yields wallClock at first and wallClock + 120 after
    // advance(120).
    services.now = [this] { return wallClock + scheduler.now() - 1000; };
    services.version = version;
    services.build = build;
    services.bundle = bundle;
    services.home = home();
    services.temporaryFolder = [this] { return temporary(); };
    services.system = {2, 36, 0};
    services.pointer = [this] { return pointer; };
    services.open = [this](const QUrl& url) { events << QStringLiteral("open ") + url.toString(); };
    services.relaunch = [this](const QString& program) {
      events << QStringLiteral("relaunch ") + program;
      return relaunchWorks;
    };
    services.quit = [this] { events << QStringLiteral("quit"); };
    checker = std::make_unique<UpdateChecker>(std::move(services));
    UpdateChecker::Island island;
    island.expanded = [this] { return expanded; };
    island.onUpdatePage = [this] { return onUpdatePage; };
    island.screenFrame = [this] { return frame; };
    // Keeps the checker's callback so that a test can report an island change by calling
    // islandChanged(); changing `expanded` alone notifies nobody.
    island.watch = [this](std::function<void()> changed) {
      islandChanged = std::move(changed);
      return Subscription();
    };
    island.showUpdate = [this] { events << QStringLiteral("show update"); };
    island.showOverview = [this] { events << QStringLiteral("show overview"); };
    island.collapse = [this] { events << QStringLiteral("collapse"); };
    checker->setIsland(std::move(island));
    return *checker;
  }

  // A feed of `build` signed with the test key, served with its signature.
  std::string feedJson(const std::string& version, std::int64_t buildNumber, const std::string& minimum = "2.17") {
    // The parameter `version` hides the fixture's field of that name, which is the running copy's
    // version.
    nlohmann::json feed = {{"version", version},
                           {"build", buildNumber},
                           {"minimumSystemVersion", minimum},
                           {"zip", {{"url", server.url("/Tovik.zip")}, {"size", 10}, {"sha256", std::string(64, 'a')}}},
                           {"notes", {"Faster island"}},
                           {"changelog", server.url("/changelog.html")}};
    return feed.dump();
  }
  // Signs exactly the bytes it serves. To break the pair, a test replaces one of the two answers
  // after this call.
  void serveFeed(const std::string& bytes) {
    server.serve("/updates/feed.json", LoopbackHttpServer::Response::text(200, bytes));
    const auto signature = key.sign(bytes);
    server.serve("/updates/feed.json.sig", LoopbackHttpServer::Response::text(200, TovikPairing::base64Encode(signature)));
  }
  // Parses the same text that serveFeed(feedJson(...)) publishes, so the result can be compared
  // with the feed a check delivers.
  UpdateFeed feed(std::int64_t buildNumber, const std::string& version = "1.5") {
    return std::get<UpdateFeed>(UpdateFeed::parse(feedJson(version, buildNumber)));
  }
  // Runs a check and waits for its end.
  void checkNow(bool manual) {
    // A failed ASSERT leaves only this helper, not the calling test.
    checker->check(manual);
    ASSERT_TRUE(waitUntil([&] { return checker->status().kind != UpdateChecker::Status::checking; }, 60));
  }

  ProcessTestSupport::TempDir dir;
  LoopbackHttpServer server;
  UpdateCrypto::SigningKey key = UpdateCrypto::SigningKey::generate();
  std::string publicKey;
  std::optional<UpdateConfig> config;
  MemoryUserDefaults defaults;
  ManualScheduler scheduler;
  double wallClock = 1'800'000'000;  // at the fake clock's start
  QString version = QStringLiteral("1.4");
  std::int64_t build = 41;
  fs::path bundle;
  bool expanded = false;
  bool onUpdatePage = false;
  QRectF frame{0, 0, 1440, 900};
  std::optional<QPointF> pointer;
  bool relaunchWorks = true;
  std::function<void()> islandChanged;
  QStringList events;
  // Declared last so that it is destroyed first, while the defaults and scheduler it points to
  // still exist.
  std::unique_ptr<UpdateChecker> checker;
};

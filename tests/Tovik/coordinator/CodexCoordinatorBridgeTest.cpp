// The coordinator with the real hub and bridge server in a temporary home: a
// bridge reply leaves only once the main thread has applied the snapshot it
// caused, quitting lets no reply wait for a main thread that stopped and
// leaves the lead tasks disconnected for the next start, and a second
// coordinator is refused while the first keeps serving.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "BridgeTestSupport.h"
#include "CoordinatorBridgeFixture.h"
#include "CodexCoordinator.h"
#include "CodexHubAccess.h"
#include "ManualScheduler.h"
#include "NotificationCenter.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"

using namespace bridgetest;

namespace {

class CoordinatorOverTheBridge : public CoordinatorBridgeFixture {
 protected:
  std::string token() { return readFile(home.bridge().token()); }

  CodexJSON prompt() {
    return CodexJSON{{"hook_event_name", "UserPromptSubmit"},
                     {"session_id", "019b2a3c-1111-7000-8000-000000000001"},
                     {"turn_id", "019b2a3c-2222-7000-8000-000000000001"},
                     {"cwd", project},
                     {"model", "gpt-5"}};
  }

};

TEST_F(CoordinatorOverTheBridge, AReplyLeavesOnlyAfterTheMainThreadAppliedItsSnapshot) {
  CodexCoordinator c(services());
  c.start();
  ASSERT_TRUE(c.isServing());
  ASSERT_TRUE(waitUntil([&] { return c.snapshot().connectedProject == project; }));

  // The main thread is busy (it runs no events) while the helper asks.
  auto reply = std::async(std::launch::async, [&] { return exchange(home.bridge().socket(), request(token(), "hook", prompt())); });
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  EXPECT_TRUE(c.snapshot().roots.empty());

  ASSERT_TRUE(waitUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const CodexJSON answer = reply.get();
  EXPECT_EQ(answer["ok"], CodexJSON(true)) << answer.encode();
  ASSERT_EQ(c.snapshot().roots.size(), 1u);  // applied before the reply left
  EXPECT_EQ(c.snapshot().roots[0].id, "019b2a3c-1111-7000-8000-000000000001");

  // Quitting: the socket goes and the lead task ends disconnected.
  c.shutdown();
  EXPECT_FALSE(fs::exists(home.bridge().socket()));
  ASSERT_TRUE(waitUntil([&] { return c.snapshot().roots.at(0).phase == CodexRootPhase::disconnected; }));
  EXPECT_EQ(c.snapshot().connectedProject, project);  // the project is kept for the next start
  c.finish();
}

TEST_F(CoordinatorOverTheBridge, ARestartRestoresTheLeadTasksOfTheLastRunDisconnected) {
  {
    CodexCoordinator c(services());
    c.start();
    auto reply = std::async(std::launch::async, [&] { return exchange(home.bridge().socket(), request(token(), "hook", prompt())); });
    ASSERT_TRUE(waitUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_EQ(reply.get()["ok"], CodexJSON(true));
    // Quitting as the app does: the event loop has stopped when these run.
    c.shutdown();
    c.finish();
  }
  CodexCoordinator restarted(services());
  restarted.start();
  ASSERT_TRUE(waitUntil([&] { return !restarted.snapshot().roots.empty(); }));
  EXPECT_EQ(restarted.snapshot().roots[0].id, "019b2a3c-1111-7000-8000-000000000001");
  EXPECT_EQ(restarted.snapshot().roots[0].phase, CodexRootPhase::disconnected);
  EXPECT_EQ(restarted.snapshot().connectedProject, project);
}

TEST_F(CoordinatorOverTheBridge, QuittingWhileARequestWaitsForTheMainThreadStillAnswersIt) {
  auto c = std::make_unique<CodexCoordinator>(services());
  c->start();
  ASSERT_TRUE(waitUntil([&] { return c->snapshot().connectedProject == project; }));
  auto reply = std::async(std::launch::async, [&] {
    FrameClient client(home.bridge().socket());
    client.send(request(token(), "hook", prompt()));
    return client.receive(60);  // a loaded disk may hold the state file's write
  });
  ASSERT_EQ(reply.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);

  // Quitting with the event loop already stopped: the snapshot is dropped,
  // never applied, and the reply still goes out.
  c->shutdown();
  c->finish();
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(reply.get()["ok"], CodexJSON(true));
  EXPECT_TRUE(c->snapshot().roots.empty());
  c.reset();
}

TEST_F(CoordinatorOverTheBridge, ASecondCoordinatorIsRefusedWhileTheFirstServes) {
  CodexCoordinator first(services());
  first.start();
  ASSERT_TRUE(first.isServing());
  const std::string firstToken = token();

  MemoryUserDefaults otherDefaults;
  CodexCoordinator::Services s = services();
  s.defaults = &otherDefaults;
  CodexCoordinator second(std::move(s));
  second.start();
  EXPECT_FALSE(second.isServing());
  EXPECT_EQ(second.attention(), nullptr);
  EXPECT_NE(second.snapshot().toJSON().encode().find("Another Tovik coordinator is already connected."),
            std::string::npos);

  EXPECT_EQ(token(), firstToken);
  auto reply = std::async(std::launch::async, [&] { return exchange(home.bridge().socket(), request(token(), "hook", prompt())); });
  ASSERT_TRUE(waitUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(reply.get()["ok"], CodexJSON(true));
}

}  // namespace

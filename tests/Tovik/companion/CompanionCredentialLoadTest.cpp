/*
 * Reads a credential store in the background and checks what comes back and on which threads. The
 * store notes the thread that reads it, the callback notes the thread it is called on, and the
 * test's own thread runs events until the answer is there. The cases keep an empty store apart
 * from a failing or unreadable one.
 */
#include <gtest/gtest.h>

#include <QThread>

#include "CompanionCredentialLoad.h"
#include "CompanionFailure.h"
#include "QtTestSupport.h"

namespace {

// Remembers the thread each load ran on.
struct RecordingStore : CompanionMemoryStore {
  // Notes the thread before loading, so it is known even when the load fails.
  std::optional<CompanionCredential> load() override {
    loadedOn = QThread::currentThread();
    return CompanionMemoryStore::load();
  }
  // Atomic because the loading thread writes it and the test's thread reads it.
  std::atomic<QThread*> loadedOn = nullptr;
};

TEST(CompanionCredentialLoadTest, LoadsOffTheMainThreadAndAnswersOnIt) {
  testApplication();
  const CompanionCredential stored{CompanionPairing::make("Mac", CodexDate{}), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"};
  struct Case {
    const char* what;
    std::function<void(RecordingStore&)> prepare;
    bool found;
    bool failed;
  };
  // An empty store is an ordinary answer with nothing found; an item that cannot be read counts as
  // a failure.
  const std::vector<Case> cases = {
      {"stored", [&](auto& s) { s.save(stored); }, true, false},
      {"nothing stored", [](auto&) {}, false, false},
      {"store unavailable", [](auto& s) { s.failing = true; }, false, true},
      {"stored item unusable", [](auto& s) { s.stored = "{}"; }, false, true},
  };
  for (const auto& c : cases) {
    auto store = std::make_shared<RecordingStore>();
    c.prepare(*store);
    QObject receiver;
    std::optional<CompanionLoadResult> answer;
    QThread* answeredOn = nullptr;
    loadCredentialInBackground(store, &receiver, [&](CompanionLoadResult result) {
      answer = std::move(result);
      answeredOn = QThread::currentThread();
    });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); })) << c.what;
    EXPECT_EQ(answer->credential.has_value(), c.found) << c.what;
    EXPECT_EQ(answer->failed, c.failed) << c.what;
    EXPECT_NE(store->loadedOn.load(), QThread::currentThread()) << c.what;
    EXPECT_EQ(answeredOn, QThread::currentThread()) << c.what;
  }
}

}  // namespace

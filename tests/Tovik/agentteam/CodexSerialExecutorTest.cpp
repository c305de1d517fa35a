/*
 * Checks that an executor runs its jobs one at a time in submission order, hands results and
 * exceptions back through futures, and after closing refuses new jobs but finishes queued ones.
 */
#include "CodexSerialExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(CodexSerialExecutor, RunsJobsOneAtATimeInSubmissionOrder) {
  CodexSerialExecutor executor;
  std::vector<int> order;  // touched only by jobs: no lock needed if they never overlap
  std::vector<int> submitted;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::future<void>> done;
  std::vector<std::thread> submitters;
  std::mutex submitMutex;
  for (int t = 0; t < 4; ++t) {
    submitters.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        std::lock_guard guard(submitMutex);  // fixes the submission order
        submitted.push_back(t * 50 + i);
        // The number is copied into the job because i changes before the job may run.
        done.push_back(executor.submit([&, n = t * 50 + i] {
          // fetch_add returns the count before the addition, so anything but 0 means another job
          // is inside.
          if (running.fetch_add(1) != 0) overlapped = true;
          order.push_back(n);
          running.fetch_sub(1);
        }));
      }
    });
  }
  for (auto& s : submitters) s.join();
  // Waiting for every job makes it sound to read the order afterwards.
  for (auto& f : done) f.get();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(order, submitted);
  EXPECT_EQ(executor.submit([&] { return executor.isCurrent(); }).get(), true);
  EXPECT_FALSE(executor.isCurrent());
}

TEST(CodexSerialExecutor, DeliversResultsAndRefusesWorkOnceClosed) {
  CodexSerialExecutor executor;
  EXPECT_EQ(executor.submit([] { return 42; }).get(), 42);
  auto failing = executor.submit([]() -> int { throw std::runtime_error("refused"); });
  EXPECT_THROW(failing.get(), std::runtime_error);

  // Jobs queued before closing still run.
  std::promise<void> gate;
  // Holds the executor busy, so the next job is still waiting when close is called.
  auto blocker = executor.submit([&] { gate.get_future().wait(); });
  auto queued = executor.submit([] { return 7; });
  executor.close();
  EXPECT_THROW(executor.submit([] { return 1; }).get(), CodexExecutorClosed);
  gate.set_value();
  EXPECT_EQ(queued.get(), 7);
}

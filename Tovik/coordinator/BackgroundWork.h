#pragma once
// Runs blocking work off the main thread and hands each result back to the
// main thread, where the callback runs on a later turn of the event loop.
// Results that arrive after the owner released this object are dropped.
// Every job must end by itself: release waits for the running ones.

#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class BackgroundWork {
 public:
  BackgroundWork();
  // Waits for the jobs that run; callbacks not yet delivered are dropped.
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // `job` runs on a pool thread, `done` with its result on the main thread.
  template <class T>
  void run(std::function<T()> job, std::function<void(T)> done) {
    auto result = std::make_shared<std::optional<T>>();
    start([job = std::move(job), result] { result->emplace(job()); },
          [done = std::move(done), result] {
            if (done) done(std::move(**result));
          });
  }

  // Waits for `future` on a pool thread, at most `timeout`; `done` gets its
  // value, or nothing when it timed out or carried an exception.
  template <class T>
  void await(std::future<T> future, std::chrono::milliseconds timeout, std::function<void(std::optional<T>)> done) {
    auto shared = std::make_shared<std::future<T>>(std::move(future));
    run<std::optional<T>>(
        [shared, timeout]() -> std::optional<T> {
          if (!shared->valid() || shared->wait_for(timeout) != std::future_status::ready) return std::nullopt;
          try {
            return shared->get();
          } catch (...) {
            return std::nullopt;
          }
        },
        std::move(done));
  }
  // The same for a future without a value: `done` is told whether it was ready.
  void await(std::future<void> future, std::chrono::milliseconds timeout, std::function<void(bool)> done);
  void await(std::shared_future<void> future, std::chrono::milliseconds timeout, std::function<void(bool)> done);

  // Blocks until every job has run, at most `timeout`; true when none runs.
  bool waitForDone(std::chrono::milliseconds timeout);

 private:
  void start(std::function<void()> job, std::function<void()> deliver);

  // Declared first, released last: the pool is drained before it goes.
  QObject context_;
  QThreadPool pool_;
};

#pragma once
// One thread that runs submitted jobs one at a time, in submission order: the
// hub's executor. Jobs must not wait on anything; callers wait on the future
// that `submit` returns, never the executor thread itself.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

// Thrown into the future of a job submitted after `close`.
class CodexExecutorClosed : public std::runtime_error {
 public:
  CodexExecutorClosed() : std::runtime_error("Tovik's coordinator has stopped.") {}
};

class CodexSerialExecutor {
 public:
  CodexSerialExecutor();
  // Runs the jobs already queued, then joins the thread.
  ~CodexSerialExecutor();
  CodexSerialExecutor(const CodexSerialExecutor&) = delete;
  CodexSerialExecutor& operator=(const CodexSerialExecutor&) = delete;

  // Queues `job`; its result or exception arrives through the future.
  template <class F>
  auto submit(F&& job) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
    std::future<R> result = task->get_future();
    if (!enqueue([task] { (*task)(); })) {
      std::promise<R> refused;
      refused.set_exception(std::make_exception_ptr(CodexExecutorClosed()));
      return refused.get_future();
    }
    return result;
  }

  // Refuses every later submission; jobs already queued still run.
  void close();

  // Whether the calling thread is the executor's own. Waiting on a future of
  // this executor from its own thread would never end.
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  bool enqueue(std::function<void()> job);
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool closed_ = false;
  std::thread thread_;
};

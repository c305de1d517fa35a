/*
 * Hands jobs from any thread to one worker thread through a mutex-guarded queue; closing sets a
 * flag and wakes the worker, which empties the queue before it ends.
 */
#include "CodexSerialExecutor.h"

// The thread is the last member declared, so the mutex, queue and flag exist before run uses them.
CodexSerialExecutor::CodexSerialExecutor() : thread_([this] { run(); }) {}

CodexSerialExecutor::~CodexSerialExecutor() {
  close();
  if (thread_.joinable()) thread_.join();
}

void CodexSerialExecutor::close() {
  {
    std::lock_guard guard(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
}

bool CodexSerialExecutor::enqueue(std::function<void()> job) {
  {
    std::lock_guard guard(mutex_);
    if (closed_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void CodexSerialExecutor::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock guard(mutex_);
      wake_.wait(guard, [this] { return closed_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // closed and drained
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with the mutex released, so a job can enqueue another without deadlock.
    job();  // a packaged task: its exceptions go to its future
  }
}

#include "LineWriter.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "MonotonicClock.h"

namespace {

// One poll step: short, so that the end is noticed soon.
constexpr int kPollMilliseconds = 50;

}  // namespace

LineWriter::LineWriter(int fd, std::string what, std::FILE* errors)
    : fd_(fd), what_(std::move(what)), errors_(errors), thread_([this] { run(); }) {}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    endBy_ = MonotonicClock::now() + drainSeconds;
  }
  changed_.notify_all();
  thread_.join();
}

void LineWriter::write(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= maxQueuedLines) {
      queue_.pop_front();
      ++dropped_;
    }
    line.push_back('\n');
    queue_.push_back(std::move(line));
  }
  changed_.notify_all();
}

void LineWriter::run() {
  // A reader gone makes the write fail with EPIPE instead of ending the
  // program; the signal is directed at this thread only.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) break;  // ending, and everything written
    std::string bytes = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const bool sent = !gone_ && send(bytes);
    lock.lock();
    if (!sent) {
      dropped_ += 1 + queue_.size();
      queue_.clear();
      if (ending_) break;
    }
    // Told once the reader has caught up; a reader that is gone is told at the end.
    if (queue_.empty() && !gone_) reportDropped(lock);
  }
  reportDropped(lock);
}

bool LineWriter::send(const std::string& bytes) {
  size_t offset = 0;
  while (offset < bytes.size()) {
    {
      std::lock_guard lock(mutex_);
      if (ending_ && MonotonicClock::now() >= endBy_) return false;
    }
    pollfd ready{fd_, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, kPollMilliseconds);
    if (polled < 0 && errno != EINTR) return false;
    if (polled <= 0) continue;
    if (ready.revents & (POLLERR | POLLNVAL)) {
      gone_ = true;
      return false;
    }
    // A pipe with room takes PIPE_BUF bytes without blocking.
    const size_t chunk = std::min<size_t>(bytes.size() - offset, PIPE_BUF);
    const ssize_t n = ::write(fd_, bytes.data() + offset, chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      gone_ = true;
      return false;
    }
    offset += static_cast<size_t>(n);
  }
  return true;
}

void LineWriter::reportDropped(std::unique_lock<std::mutex>& lock) {
  if (dropped_ == 0) return;
  const size_t count = dropped_;
  dropped_ = 0;
  // The caller never waits for the error stream either.
  lock.unlock();
  std::fprintf(errors_, "Tovik: %zu %s could not be written to standard output in time and were dropped.\n",
               count, what_.c_str());
  std::fflush(errors_);
  lock.lock();
}

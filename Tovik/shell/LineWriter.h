#pragma once
// Lines for a reader at the other end of a file descriptor (standard output
// of a headless run), written from a thread of their own so that a reader
// that stops reading never holds up the caller. While the reader stalls at
// most `maxQueuedLines` wait; older ones are dropped, and one line on the
// error stream says how many once the reader catches up or the writer ends.
// Once the reader is gone, every line is dropped and counted.

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class LineWriter {
 public:
  static constexpr size_t maxQueuedLines = 256;
  // How long the end waits for a slow reader to take what is queued.
  static constexpr double drainSeconds = 0.5;

  // `what` names the lines in the drop report ("snapshots").
  LineWriter(int fd, std::string what, std::FILE* errors = stderr);
  // Writes what is queued within `drainSeconds`, then ends.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues the line (without its line feed); never blocks.
  void write(std::string line);

 private:
  void run();
  // Writes all the bytes unless the end's deadline passes or the reader is
  // gone; waits in bounded steps so that the end is noticed.
  bool send(const std::string& bytes);
  void reportDropped(std::unique_lock<std::mutex>& lock);

  const int fd_;
  const std::string what_;
  std::FILE* const errors_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  size_t dropped_ = 0;
  bool ending_ = false;
  double endBy_ = 0;  // monotonic seconds, once ending_
  // The reader is gone (or the descriptor failed): nothing more is tried.
  // Only the writer thread uses it.
  bool gone_ = false;
  std::thread thread_;
};

#pragma once
// Reads the CLIPBOARD selection of an X display on a thread of its own with
// a connection of its own, so that an owner that answers slowly, never, or
// with a hundred megabytes never holds the caller. Reads run one after
// another; each has deadlines (the owner's first answer, each further piece,
// the whole read) and a byte cap checked as the pieces arrive: past the cap
// the read stops and the rest is never fetched. Answers come on the reader's
// thread; the caller hands them on.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class X11SelectionReader {
 public:
  struct Deadlines {
    std::chrono::milliseconds answer{1000};  // the owner's first answer, and each piece after
    std::chrono::milliseconds whole{4000};   // the whole read
  };

  // Connects to the display (the default one when empty); `isConnected`
  // tells whether that worked.
  explicit X11SelectionReader(const std::string& display);
  X11SelectionReader(const std::string& display, Deadlines deadlines);
  // Ends the read in progress at once; answers not yet given are dropped.
  ~X11SelectionReader();
  X11SelectionReader(const X11SelectionReader&) = delete;
  X11SelectionReader& operator=(const X11SelectionReader&) = delete;

  bool isConnected() const;

  // The names of the targets the owner offers; none when there is no owner
  // or it gives no list in time.
  void targets(std::function<void(std::optional<std::vector<std::string>>)> done);
  // The data of the first of `targets` the owner offers (in that order) with
  // the name of the target read; none when it offers none of them, gives
  // nothing in time, or more than `maxBytes`.
  struct Data {
    std::string target;
    std::string bytes;
  };
  void data(std::vector<std::string> targets, size_t maxBytes, std::function<void(std::optional<Data>)> done);

 private:
  struct Connection;
  void enqueue(std::function<void(Connection&)> job);
  void run();

  Deadlines deadlines_;
  std::unique_ptr<Connection> connection_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(Connection&)>> jobs_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

#pragma once
// A real child process caught in the middle of some work: `work` runs in a
// forked child and calls `stopHere` at the moment the test wants; the child
// tells the parent and waits there, holding whatever it holds, until it is
// killed with SIGKILL (by `kill` or at the end of the object's life).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "ProcessGroup.h"

class ChildAtWork {
 public:
  using StopHere = std::function<void()>;

  explicit ChildAtWork(const std::function<void(const StopHere& stopHere)>& work) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const pid_t test = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ProcessGroup::adopt(test);  // it also ends when the test does
      ::close(ready[0]);
      work([&] {
        (void)::write(ready[1], "1", 1);
        for (;;) ::pause();
      });
      _exit(1);  // never got there
    }
    ::close(ready[1]);
    char c = 0;
    stopped_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~ChildAtWork() { kill(); }
  ChildAtWork(const ChildAtWork&) = delete;
  ChildAtWork& operator=(const ChildAtWork&) = delete;

  // The child reached `stopHere` and waits there.
  bool stopped() const { return stopped_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

/*
 * Carries Unix signals into Qt's event loop through a pipe: onSignal writes one byte, the notifier
 * wakes, and drain emits received once for each byte read. The pipe is global because a plain
 * signal handler is given no object to work on.
 */
#include "UnixSignalWatcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The self-pipe: the handler only writes the signal number, which is safe in
// a signal handler; the main thread reads it.
int pipeFds[2] = {-1, -1};

void onSignal(int signalNumber) {
  // The handler may interrupt code that is about to look at errno, so write must not leave its own
  // value there.
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent) : QObject(parent) {
  // O_NONBLOCK lets drain's loop end on an empty pipe and keeps the handler from waiting on a full
  // one.
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &UnixSignalWatcher::drain);
  for (int s : signalNumbers) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(s, &action, nullptr);
  }
}

UnixSignalWatcher::~UnixSignalWatcher() {
  // The notifier goes first, so that it never watches a closed descriptor.
  notifier_.reset();
  if (pipeFds[0] >= 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
  }
}

void UnixSignalWatcher::drain() {
  unsigned char byte;
  while (::read(pipeFds[0], &byte, 1) == 1) emit received(byte);
}

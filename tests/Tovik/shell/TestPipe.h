#pragma once
// A pipe for output under test: the code writes to `write`, the test reads.

#include <fcntl.h>
#include <unistd.h>

#include <string>

struct TestPipe {
  int read = -1;
  int write = -1;

  TestPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~TestPipe() {
    closeRead();
    closeWrite();
  }
  TestPipe(const TestPipe&) = delete;
  TestPipe& operator=(const TestPipe&) = delete;

  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  // Everything written, once the writer is done: closes the write end first.
  std::string drain() {
    closeWrite();
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(read, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }
};

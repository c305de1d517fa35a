// Lines for standard output written from their own thread: a reader that
// stops reading holds up neither the caller nor the end, loses only the
// oldest waiting lines, and is told how many.

#include "LineWriter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "TestPipe.h"

namespace {

// What the error stream received.
class ErrorCapture {
 public:
  ErrorCapture() : file_(::open_memstream(&buffer_, &size_)) {}
  ~ErrorCapture() {
    if (file_) std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

std::string numbered(int i) { return std::to_string(i) + ":" + std::string(1000, 'x'); }

size_t droppedIn(const std::string& errors) {
  const size_t at = errors.find("Tovik: ");
  return at == std::string::npos ? 0 : std::stoul(errors.substr(at + 7));
}

TEST(LineWriter, AStalledReaderLosesOnlyTheOldestWaitingLinesAndIsToldHowMany) {
  TestPipe pipe;
  ASSERT_GE(pipe.read, 0);
  ErrorCapture errors;
  constexpr int total = 2000;  // far more than the pipe and the queue hold
  std::vector<int> received;
  {
    LineWriter writer(pipe.write, "snapshots", errors.file());
    // Nobody reads yet: every call still returns.
    for (int i = 0; i < total; ++i) writer.write(numbered(i));

    std::atomic<bool> sawLast = false;
    std::thread reader([&] {
      std::string pending;
      char buffer[65536];
      while (!sawLast) {
        const ssize_t n = ::read(pipe.read, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
          const std::string line = pending.substr(0, end);
          EXPECT_EQ(line, numbered(std::stoi(line))) << "a line came out cut or mixed";
          received.push_back(std::stoi(line));
          if (received.back() == total - 1) sawLast = true;
        }
      }
    });
    const bool caughtUp = waitUntil([&] { return sawLast.load(); }, 60);
    if (!caughtUp) pipe.closeWrite();  // frees the reader
    reader.join();
    ASSERT_TRUE(caughtUp);
  }
  ASSERT_FALSE(received.empty());
  for (size_t i = 1; i < received.size(); ++i) ASSERT_LT(received[i - 1], received[i]);
  EXPECT_EQ(received.back(), total - 1);  // the newest is kept
  const std::string text = errors.text();
  EXPECT_NE(text.find("snapshots could not be written to standard output in time and were dropped."),
            std::string::npos)
      << text;
  EXPECT_EQ(droppedIn(text), total - received.size()) << text;
}

TEST(LineWriter, AReaderThatNeverReadsDoesNotHoldUpTheEnd) {
  TestPipe pipe;
  ASSERT_GE(pipe.read, 0);
  ErrorCapture errors;
  {
    LineWriter writer(pipe.write, "messages", errors.file());
    for (int i = 0; i < 500; ++i) writer.write(numbered(i));
  }  // ends after its short drain, though the pipe stays full
  EXPECT_GT(droppedIn(errors.text()), 0u) << errors.text();
}

TEST(LineWriter, AReaderThatIsGoneEndsNothingButTheLines) {
  TestPipe pipe;
  ASSERT_GE(pipe.read, 0);
  pipe.closeRead();
  ErrorCapture errors;
  {
    LineWriter writer(pipe.write, "messages", errors.file());
    writer.write("one");
    writer.write("two");
  }  // no SIGPIPE ends the test program
  const std::string text = errors.text();
  EXPECT_EQ(droppedIn(text), 2u) << text;
  EXPECT_EQ(text.find("Tovik: ", text.find("Tovik: ") + 1), std::string::npos) << "told once: " << text;
}

}  // namespace

/*
 * Exercises BridgeOutput over real pipes: one test writes from eight threads at once, one compares
 * exact bytes, and one writes after the read end is closed. The tests own both pipe ends, and
 * drain returns only once the write end is closed, so that close must come before the join or read
 * that waits for it.
 */
#include "BridgeOutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string drain(int fd) {
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  return out;
}

}  // namespace

TEST(BridgeOutput, LinesFromManyThreadsNeverMix) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  std::string collected;
  // The reader has to run beside the writers: 160 lines of 20,000 characters far exceed what a
  // pipe holds, so emit would block.
  std::thread reader([&] { collected = drain(pipe[0]); });
  {
    BridgeOutput output(pipe[1]);
    std::vector<std::thread> writers;
    // Lines far larger than the pipe's atomic write size.
    for (int t = 0; t < 8; ++t) {
      writers.emplace_back([&output, t] {
        // With i below 20 the id ranges cannot overlap: thread 3 sends 300 to 319.
        for (int i = 0; i < 20; ++i)
          output.emit(CodexJSON{{"id", t * 100 + i}, {"text", std::string(20'000, static_cast<char>('a' + t))}});
      });
    }
    for (auto& w : writers) w.join();
  }
  ::close(pipe[1]);
  reader.join();
  ::close(pipe[0]);

  std::istringstream lines(collected);
  std::set<int64_t> ids;
  for (std::string line; std::getline(lines, line);) {
    CodexJSON value = CodexJSON::decode(line);  // a mixed line would not decode
    ids.insert(*value["id"].asInt());
  }
  EXPECT_EQ(ids.size(), 160u);
}

TEST(BridgeOutput, WritesCompactJSONAndNothingForAnUnencodableValue) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  BridgeOutput output(pipe[1]);
  output.emit(CodexJSON{{"bad", std::nan("")}});
  output.emit(CodexJSON{{"a", CodexJSON::array({1, "x"})}});
  ::close(pipe[1]);
  // The exact match shows that the NaN value left not even a newline.
  EXPECT_EQ(drain(pipe[0]), "{\"a\":[1,\"x\"]}\n");
  ::close(pipe[0]);
}

TEST(BridgeOutput, AGoneReaderIsIgnored) {
  ::signal(SIGPIPE, SIG_IGN);  // as the modes that may outlive their reader set it
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  ::close(pipe[0]);
  BridgeOutput output(pipe[1]);
  output.emit(CodexJSON::object());
  ::close(pipe[1]);
}

/*
 * Spawns a child with both pipe ends on this side non-blocking, so that each wait runs through
 * poll() against a monotonic deadline. A caller either exchanges JSON lines through write() and
 * read(), which keeps surplus bytes in buffer_, or collects plain output with captureText(). Exit
 * is first observed without reaping; stop() signals the group, waits for it to empty and only then
 * reaps. Failures surface as CodexBridgeError, after which the object still owns the child until
 * stop() or the destructor runs.
 */
#include "CodexOwnedProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "CodexBridgeError.h"
#include "CodexProcessGroup.h"
#include "CodexSpawn.h"
#include "MonotonicClock.h"

namespace {

void sleepFor(double seconds) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Rounds up, so 0.4 ms left becomes a 1 ms poll; rounding down would give 0 and spin until the
// deadline.
int milliseconds(double seconds) { return static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000)); }

// Length of the valid UTF-8 sequence at `i`, or 0.
size_t sequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  // The lead byte fixes the length; C0, C1 and anything above F4 can never start a sequence and
  // give 0, as do stray continuation bytes.
  size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  const unsigned char second = byte(i + 1);
  if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
      (c == 0xF4 && second > 0x8F))
    return 0;  // overlong, surrogate or beyond U+10FFFF
  return length;
}

// Invalid sequences become U+FFFD; never an error.
std::string lossyUTF8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    if (size_t length = sequenceLength(bytes, i)) {
      text.append(bytes, i, length);
      i += length;
    } else {
      text += "\xEF\xBF\xBD";
      // Skips a single byte so that decoding resumes at the next possible start: E2 82 41 becomes
      // two U+FFFD followed by "A".
      ++i;
    }
  }
  return text;
}

}  // namespace

CodexOwnedProcess::CodexOwnedProcess(const std::filesystem::path& executable,
                                     const std::vector<std::string>& arguments,
                                     const std::filesystem::path& directory, const Environment& environment,
                                     std::optional<pid_t> processGroup) {
  // The child's ends close with these on every way out of here.
  std::optional<CodexSpawn::Pipe> in = CodexSpawn::makePipe();
  std::optional<CodexSpawn::Pipe> out = in ? CodexSpawn::makePipe() : std::nullopt;
  if (!in || !out) throw CodexBridgeError::invalid("Cannot create worker pipe");

  // Joining the helper's own group would make a stop signal the helper.
  if (processGroup && (*processGroup <= 1 || *processGroup == ::getpgrp()))
    throw CodexBridgeError::invalid("Cannot launch Codex worker (" + std::to_string(EINVAL) + ")");

  CodexSpawn::Request request;
  request.executable = executable;
  request.arguments = arguments;
  request.directory = directory;
  request.environment = environment;
  request.standardInput = in->read.get();
  request.standardOutput = out->write.get();
  request.processGroup = processGroup.value_or(0);
  pid_t pid = -1;
  if (int error = CodexSpawn::spawn(request, pid); error != 0)
    throw CodexBridgeError::invalid("Cannot launch Codex worker (" + std::to_string(error) + ")");

  pid_ = pid;
  group_ = processGroup.value_or(pid);
  // Releasing hands our two ends to the object. The child's ends stay with the local pipes and
  // close on return; if this process kept the output's write end open, read() would never see end
  // of file.
  input_ = in->write.release();
  output_ = out->read.release();
  CodexSpawn::setNonBlocking(input_);
  CodexSpawn::setNonBlocking(output_);
}

CodexOwnedProcess::~CodexOwnedProcess() {
  stop(0.5);
  CodexSpawn::closeDescriptor(input_);
  CodexSpawn::closeDescriptor(output_);
}

void CodexOwnedProcess::write(const CodexJSON& message) {
  std::string line = message.encode(CodexJSON::compact);
  if (line.size() > maxLineBytes) throw CodexBridgeError::invalid("Runtime request exceeds limit");
  line.push_back('\n');
  // One deadline covers the whole line, however many partial writes it takes; `done` marks where
  // the next one resumes. After a time-out part of the line may already be in the pipe.
  const double deadline = MonotonicClock::now() + 1.0;
  size_t done = 0;
  while (done < line.size()) {
    const double left = deadline - MonotonicClock::now();
    if (left <= 0) throw CodexBridgeError::invalid("Runtime write timed out");
    ssize_t n = CodexSpawn::writeWithoutSignal(input_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{input_, POLLOUT, 0};
      ::poll(&p, 1, std::min(20, milliseconds(left)));
    } else {
      throw CodexBridgeError::invalid("Runtime input closed");
    }
  }
}

std::optional<CodexJSON> CodexOwnedProcess::read(double timeout) {
  const double deadline = MonotonicClock::now() + std::max(0.0, timeout);
  for (;;) {
    // Buffered lines come first, since one chunk can hold several. With a timeout of 0 this is all
    // that happens: a waiting line is returned, but the pipe is not read.
    if (size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (line.empty()) continue;
      return CodexJSON::decode(line);
    }
    const double left = deadline - MonotonicClock::now();
    if (left <= 0) return std::nullopt;
    pollfd p{output_, POLLIN, 0};
    int ready = ::poll(&p, 1, std::min(100, milliseconds(left)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw CodexBridgeError::invalid("Runtime poll failed");
    }
    if (ready == 0) continue;
    char chunk[16384];
    ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    // End of file loses no complete line, because those were returned before polling; an
    // unfinished last line is dropped.
    if (n <= 0) throw CodexBridgeError::invalid("Codex runtime closed");
    buffer_.append(chunk, static_cast<size_t>(n));
    // The limit is on one line: a complete line of the largest size, with
    // the start of the next one behind it, is still taken.
    size_t end = buffer_.find('\n');
    // Checking the first line is enough: the buffer held no newline before this read, so whatever
    // follows the first one came in the same chunk of at most 16384 bytes.
    if ((end == std::string::npos && buffer_.size() > maxLineBytes) ||
        (end != std::string::npos && end > maxLineBytes))
      throw CodexBridgeError::invalid("Runtime message exceeds limit");
  }
}

bool CodexOwnedProcess::exited() {
  if (exitCode_ || waitStatus_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie: its id, and with it the id of the
  // group it leads, cannot be reused before stop() has signalled the group.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno == ECHILD) exitCode_ = -1;
    return errno == ECHILD;
  }
  if (info.si_pid == 0) return false;
  // Death by a signal is recorded as -1, so captureText() treats it like a failing exit status.
  exitCode_ = info.si_code == CLD_EXITED ? info.si_status : -1;
  return true;
}

// Reads the pipe directly and ignores buffer_, so bytes that an earlier read() left there would be
// missing from the result.
std::string CodexOwnedProcess::captureText(double timeout, const Check& check) {
  const double deadline = MonotonicClock::now() + timeout;
  // The negated comparison also rejects a NaN timeout, with which the deadline checks below would
  // never fire.
  if (!(deadline > MonotonicClock::now())) throw CodexBridgeError::invalid("Git command timed out");
  std::string collected;
  for (;;) {
    if (check) check();
    pollfd p{output_, POLLIN, 0};
    // Waits in 50 ms slices so that `check` keeps being called while the child is silent.
    int ready = ::poll(&p, 1, 50);
    if (ready < 0 && errno != EINTR) throw CodexBridgeError::invalid("Git output unavailable");
    if (ready > 0) {
      char chunk[4096];
      ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        throw CodexBridgeError::invalid("Git output unavailable");
      if (n > 0) {
        if (collected.size() + static_cast<size_t>(n) > maxCaptureBytes)
          throw CodexBridgeError::invalid("Git output exceeds limit");
        collected.append(chunk, static_cast<size_t>(n));
      }
    }
    if (MonotonicClock::now() >= deadline) throw CodexBridgeError::invalid("Git command timed out");
  }
  // End of file only means that the output was closed; the child may still be running, and its
  // status decides whether the text counts.
  while (!exited()) {
    if (check) check();
    if (MonotonicClock::now() >= deadline) throw CodexBridgeError::invalid("Git command timed out");
    sleepFor(0.01);
  }
  if (exitCode_ != 0) throw CodexBridgeError::invalid("Git worktree command failed");
  return lossyUTF8(collected);
}

// Polls instead of blocking in waitpid(), so a child that does not die delays the caller by about
// `patience` at most. In that case, or if the child was already reaped elsewhere, waitStatus_
// stays empty.
void CodexOwnedProcess::reap(double patience) {
  const double until = MonotonicClock::now() + patience;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      waitStatus_ = status;
      return;
    }
    if (r < 0 && errno == ECHILD) return;
    if (MonotonicClock::now() >= until) return;
    sleepFor(0.01);
  }
}

void CodexOwnedProcess::stop(double grace) {
  if (stopped_ || pid_ <= 0) return;
  stopped_ = true;
  // A group led by another process: its leader is not ours to end.
  const pid_t foreignLeader = group_ != pid_ ? group_ : -1;
  CodexProcessGroup::signal(group_, SIGTERM);
  // NaN must go before the clamp, which would pass it through; the deadline would then never be
  // reached and SIGKILL never sent.
  grace = std::clamp(std::isnan(grace) ? 0.0 : grace, 0.0, maxGrace);
  const double deadline = MonotonicClock::now() + grace;
  while (CodexProcessGroup::hasMembers(group_, foreignLeader)) {
    if (MonotonicClock::now() >= deadline) {
      CodexProcessGroup::signal(group_, SIGKILL);
      break;
    }
    sleepFor(0.02);
  }
  // The child is reaped only now, so that the group's id stayed ours for
  // every signal above.
  reap(0.5);
}

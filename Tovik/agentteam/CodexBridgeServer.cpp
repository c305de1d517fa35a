#include "CodexBridgeServer.h"
#include "AtomicFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <openssl/crypto.h>

#include "CodexBridgeError.h"
#include "CodexSocketIO.h"
#include "CodexState.h"

namespace {

[[noreturn]] void fail(const char* message) { throw CodexState::Failure(message); }

// The address's path field on the platforms the helper shares this rule with:
// 103 path bytes and the terminating zero.
constexpr size_t socketPathField = 104;

// Creates each missing folder of `directory` as private to the user; folders
// that exist are left as they are.
void makeDirectories(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  for (const auto& part : directory) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      throw std::system_error(errno, std::generic_category(), "Cannot create " + partial.string());
    }
  }
}

bool isPrivateDirectory(const std::filesystem::path& directory) {
  struct stat st {};
  return ::lstat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

std::string newToken() {
  unsigned char bytes[CodexBridgeServer::tokenBytes];
  size_t done = 0;
  while (done < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + done, sizeof bytes - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      fail("Could not create a private bridge token.");
    }
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * sizeof bytes);
  for (unsigned char b : bytes) {
    token.push_back(digits[b >> 4]);
    token.push_back(digits[b & 0xF]);
  }
  return token;
}

// A regular file of this user; `privateOnly` also forbids group and other bits.
bool isOwnRegularFile(int fd, bool privateOnly) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
         (!privateOnly || (st.st_mode & 077) == 0);
}

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CodexState::Failure& e) {
    return e.message();
  } catch (const CodexBridgeError& e) {
    return e.message();
  } catch (const std::exception& e) {
    if (*e.what()) return e.what();
  } catch (...) {
  }
  return "Tovik could not handle the request.";
}

}  // namespace

CodexBridgeServer::CodexBridgeServer(CodexBridgePaths paths, Handler handler)
    : paths_(std::move(paths)), handler_(std::move(handler)) {
  start();
  try {
    // Connection threads are started as connections arrive (see queue).
    connectionThreads_.reserve(maxConnections);
    acceptThread_ = std::thread([this, listener = listener_] { acceptLoop(listener); });
  } catch (...) {
    // Without its threads there is no server: nothing it opened may stay.
    // The accept loop closes the listener itself; if it never ran, we do.
    int listener = acceptThread_.joinable() ? -1 : listener_;
    finish();
    if (listener >= 0) ::close(listener);
    throw;
  }
}

CodexBridgeServer::~CodexBridgeServer() { finish(); }

void CodexBridgeServer::finish() {
  stop();
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard guard(queueMutex_);
    finished_ = true;
  }
  queueChanged_.notify_all();
  for (auto& t : connectionThreads_) t.join();
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
  wakeRead_ = wakeWrite_ = -1;
}

void CodexBridgeServer::start() {
  makeDirectories(paths_.directory);
  if (!isPrivateDirectory(paths_.directory)) fail("Tovik's bridge directory must be private and owned by you.");
  token_ = newToken();

  // O_NONBLOCK: a FIFO planted at one of these names must not hang the start.
  lockFile_ = ::open(paths_.lock().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (lockFile_ < 0 || !isOwnRegularFile(lockFile_, false) || ::flock(lockFile_, LOCK_EX | LOCK_NB) != 0) {
    closeAfterFailedStart(-1);
    fail("Another Tovik coordinator is already connected.");
  }
  // Only the holder of the lock writes the state file, so no temporary file
  // of it can be in use now.
  AtomicFile::removeStaleTemporaries(paths_.metadata());

  // Checked before it is truncated: a file of another kind or owner is left
  // exactly as it was.
  int tokenFile = ::open(paths_.token().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (tokenFile < 0) {
    closeAfterFailedStart(-1);
    fail("Cannot create bridge token.");
  }
  if (!isOwnRegularFile(tokenFile, true)) {
    closeAfterFailedStart(tokenFile);
    fail("Unsafe bridge token file.");
  }
  if (::ftruncate(tokenFile, 0) != 0 ||
      ::write(tokenFile, token_.data(), token_.size()) != static_cast<ssize_t>(token_.size())) {
    closeAfterFailedStart(tokenFile);
    fail("Cannot save bridge token.");
  }

  const std::string socketPath = paths_.socket().native();
  struct stat st {};
  if (::lstat(socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
      closeAfterFailedStart(tokenFile);
      fail("Unsafe bridge socket path.");
    }
    ::unlink(socketPath.c_str());
  }

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    closeAfterFailedStart(tokenFile);
    fail("Cannot create local bridge socket.");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];

  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) {
    closeAfterFailedStart(tokenFile);
    fail("Cannot create local bridge socket.");
  }
  if (socketPath.size() + 1 > socketPathField) {
    closeAfterFailedStart(tokenFile);
    fail("Bridge socket path is too long.");
  }
  // The socket is bound under a name of the same length, made private and
  // only then renamed into place, so nobody ever sees it with the umask's mode.
  const std::string boundPath = (std::filesystem::path(socketPath).parent_path() / ".bridge.new").string();
  ::unlink(boundPath.c_str());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, boundPath.c_str(), boundPath.size() + 1);
  const bool listening = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                         ::chmod(boundPath.c_str(), 0600) == 0 &&
                         ::rename(boundPath.c_str(), socketPath.c_str()) == 0 &&
                         ::listen(listener_, maxConnections) == 0;
  if (!listening) {
    ::unlink(boundPath.c_str());
    closeAfterFailedStart(tokenFile);
    fail("Cannot listen on local bridge socket.");
  }
  ::close(tokenFile);
}

void CodexBridgeServer::closeAfterFailedStart(int tokenFile) {
  if (tokenFile >= 0) ::close(tokenFile);
  for (int* fd : {&listener_, &lockFile_, &wakeRead_, &wakeWrite_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void CodexBridgeServer::stop() {
  int listener, lockFile;
  {
    std::lock_guard guard(lock_);
    listener = listener_;
    lockFile = lockFile_;
    listener_ = lockFile_ = -1;
    if (listener >= 0) {
      // The accept loop wakes, finds the listener gone and closes it itself,
      // so its descriptor is never reused under a running accept.
      ::shutdown(listener, SHUT_RDWR);
      [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, "x", 1);
    }
  }
  if (listener < 0) return;
  ::unlink(paths_.socket().c_str());
  if (lockFile >= 0) ::close(lockFile);
  {
    std::lock_guard guard(queueMutex_);
    stopping_ = true;
  }
  queueChanged_.notify_all();
}

void CodexBridgeServer::acceptLoop(int listener) {
  using namespace std::chrono_literals;
  // A short pause after a failure that may pass (no descriptors or memory
  // left); a stop ends it at once.
  auto backOff = [this] {
    std::unique_lock guard(queueMutex_);
    queueChanged_.wait_for(guard, 100ms, [this] { return stopping_; });
  };
  for (;;) {
    {
      std::lock_guard guard(lock_);
      if (listener_ != listener) break;
    }
    pollfd fds[2] = {{listener, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno != EINTR) backOff();
      continue;
    }
    if (fds[1].revents != 0) continue;  // stopped: checked at the top
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      switch (errno) {
        case EINTR:
        case EAGAIN:
        case ECONNABORTED:
        case EPROTO:
          break;  // this connection is gone; the next one is served
        default:
          // Out of descriptors or memory, or something unexpected: one failed
          // accept must never end the bridge while the app believes it serves.
          backOff();
          break;
      }
      continue;
    }
    takeSlot();
    queue(fd);
  }
  ::close(listener);
}

// An idle app keeps no thread waiting for connections that do not come: a
// connection thread is started when one arrives and none is free, up to one
// per slot, and then stays for the next.
void CodexBridgeServer::queue(int fd) {
  {
    std::lock_guard guard(queueMutex_);
    accepted_.push_back(fd);
    if (accepted_.size() > size_t(idle_) && connectionThreads_.size() < size_t(maxConnections)) {
      try {
        connectionThreads_.emplace_back([this] { serveConnections(); });
      } catch (const std::system_error&) {
        // No thread to be had now: a running one takes it, or, with none at
        // all, the connection is closed unanswered rather than kept forever.
        if (connectionThreads_.empty()) {
          accepted_.pop_back();
          --inProgress_;
          ::close(fd);
        }
      }
    }
  }
  queueChanged_.notify_all();
}

void CodexBridgeServer::takeSlot() {
  // While all slots are taken, further connections wait in the backlog.
  std::unique_lock guard(queueMutex_);
  queueChanged_.wait(guard, [this] { return inProgress_ < maxConnections; });
  ++inProgress_;
}

void CodexBridgeServer::releaseSlot() {
  {
    std::lock_guard guard(queueMutex_);
    --inProgress_;
  }
  queueChanged_.notify_all();
}

void CodexBridgeServer::serveConnections() {
  for (;;) {
    int fd;
    {
      std::unique_lock guard(queueMutex_);
      ++idle_;
      queueChanged_.wait(guard, [this] { return finished_ || !accepted_.empty(); });
      --idle_;
      if (accepted_.empty()) return;
      fd = accepted_.front();
      accepted_.pop_front();
    }
    serve(fd);
    ::close(fd);
    releaseSlot();
  }
}

void CodexBridgeServer::serve(int fd) {
  std::optional<CodexBridgeRequest> request;
  try {
    CodexSocketIO::configureTimeouts(fd, exchangeSeconds);
    CodexSocketIO::validatePeer(fd);
    request = CodexBridgeRequest::decode(CodexSocketIO::receive(fd, exchangeSeconds));
  } catch (...) {
    request.reset();
  }
  // The reply never tells which check failed.
  if (!request || !matches(request->token)) {
    replyError(fd, "Bridge request rejected.");
    return;
  }
  CodexJSON result;
  try {
    result = handler_(*request);
  } catch (...) {
    replyError(fd, describe(std::current_exception()));
    return;
  }
  reply(fd, result);
}

void CodexBridgeServer::reply(int fd, const CodexJSON& payload) {
  try {
    CodexSocketIO::send(CodexJSON{{"ok", true}, {"payload", payload}}, fd, exchangeSeconds);
  } catch (...) {
    replyError(fd, describe(std::current_exception()));
  }
}

void CodexBridgeServer::replyError(int fd, const std::string& message) {
  try {
    CodexSocketIO::send(CodexJSON{{"ok", false}, {"error", message}}, fd, exchangeSeconds);
  } catch (...) {
    // The peer is gone or stuck; there is nobody left to tell.
  }
}

bool CodexBridgeServer::matches(std::string_view presented) const {
  // Every byte is compared, without an early exit, so the time taken tells
  // nothing of how much of a guess was right.
  if (presented.size() != token_.size()) return false;
  return CRYPTO_memcmp(presented.data(), token_.data(), token_.size()) == 0;
}

#include "CompanionChannel.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <type_traits>

#include "CompanionFailure.h"

namespace {

// A write to a connection the peer has reset must end that channel, not the
// program; OpenSSL writes to the socket without MSG_NOSIGNAL.
void ignoreBrokenPipes() {
  static const bool once = [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)once;
}

void prepareSocket(int socket) {
  fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
  fcntl(socket, F_SETFD, FD_CLOEXEC);
  const int on = 1;
  const int idle = CompanionTransport::keepAliveIdleSeconds;
  setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A non-blocking connect under way; -1 when the address is no numeric
// address or the connect failed at once. An IPv6 link-local address carries
// its interface as "%name" (as DNS-SD resolves it), which getaddrinfo reads
// into the scope id.
int startConnect(const std::string& address, quint16 port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return -1;
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
  const int socket = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0) return -1;
  prepareSocket(socket);
  if (::connect(socket, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) {
    ::close(socket);
    return -1;
  }
  return socket;
}

// Timers and notifiers may be the very ones calling in; they go once that
// call has returned.
template <typename T>
void dropLater(std::unique_ptr<T>& object) {
  if (!object) return;
  T* released = object.release();
  if constexpr (std::is_same_v<T, QSocketNotifier>) released->setEnabled(false);
  if constexpr (std::is_same_v<T, QTimer>) released->stop();
  released->deleteLater();
}

}  // namespace

std::shared_ptr<CompanionChannel> CompanionChannel::accepted(int socket, std::shared_ptr<const CompanionTransport> transport) {
  if (socket >= 0) prepareSocket(socket);
  return std::shared_ptr<CompanionChannel>(new CompanionChannel(socket, std::move(transport), true));
}

std::shared_ptr<CompanionChannel> CompanionChannel::connectTo(const std::string& address, quint16 port,
                                                              std::shared_ptr<const CompanionTransport> transport) {
  return std::shared_ptr<CompanionChannel>(new CompanionChannel(startConnect(address, port), std::move(transport), false));
}

CompanionChannel::CompanionChannel(int socket, std::shared_ptr<const CompanionTransport> transport, bool server)
    : socket_(socket), server_(server), transport_(std::move(transport)) {
  ignoreBrokenPipes();
}

CompanionChannel::~CompanionChannel() {
  onClose = nullptr;
  close();
}

void CompanionChannel::start() {
  if (state_ != State::idle) return;
  if (socket_ < 0) {
    state_ = State::connecting;
    QTimer::singleShot(0, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->close();
    });
    return;
  }
  ssl_.reset(SSL_new(server_ ? transport_->serverContext() : transport_->clientContext()));
  if (!ssl_ || !SSL_set_fd(ssl_.get(), socket_)) {
    state_ = State::connecting;
    close();
    return;
  }
  server_ ? SSL_set_accept_state(ssl_.get()) : SSL_set_connect_state(ssl_.get());
  state_ = server_ ? State::handshaking : State::connecting;
  readable_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
  writable_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Write);
  for (auto* notifier : {readable_.get(), writable_.get()})
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->pump();
    });
  if (!server_) {
    connectDeadline_ = std::make_unique<QTimer>();
    connectDeadline_->setSingleShot(true);
    connectDeadline_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire early
    QObject::connect(connectDeadline_.get(), &QTimer::timeout, [weak = weak_from_this()] {
      if (auto self = weak.lock(); self && self->state_ == State::connecting) self->close();
    });
    connectDeadline_->start(CompanionTransport::connectTimeoutMs);
  }
  watch();
}

void CompanionChannel::pump() {
  // A callback may drop the owner's last reference; finish this turn first.
  const auto self = shared_from_this();
  wantsWrite_ = false;
  if (state_ == State::connecting && !finishConnect()) return;
  if (state_ == State::handshaking && !handshake()) return;
  if (state_ != State::open) return;
  flush();
  if (state_ == State::open) receive();
  if (state_ == State::open) watch();
}

bool CompanionChannel::finishConnect() {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    close();
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  if (getpeername(socket_, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    if (errno != ENOTCONN) close();
    return false;  // still connecting
  }
  dropLater(connectDeadline_);
  state_ = State::handshaking;
  return true;
}

bool CompanionChannel::handshake() {
  const int result = SSL_do_handshake(ssl_.get());
  if (result != 1) {
    if (wouldBlock(result))
      watch();
    else
      close();
    return false;
  }
  state_ = State::open;
  if (onReady) onReady();
  return state_ == State::open;
}

// Writes queued frames until the socket would block; a frame counts as
// unfinished until all of it is written.
void CompanionChannel::flush() {
  while (state_ == State::open && !unwritten_.empty()) {
    const auto& frame = unwritten_.front();
    const int result = SSL_write(ssl_.get(), frame.data(), static_cast<int>(frame.size()));
    if (result <= 0) {
      if (!wouldBlock(result)) close();
      return;
    }
    unwritten_.pop_front();
  }
}

void CompanionChannel::receive() {
  std::array<std::uint8_t, CompanionTransport::readLimit> buffer{};
  // A bounded number of reads per turn keeps a busy peer from holding the
  // main thread; the notifier brings the rest, and nothing is left decrypted
  // inside OpenSSL when the loop stops.
  for (int reads = 0; state_ == State::open && (reads < 16 || SSL_pending(ssl_.get()) > 0); ++reads) {
    const int result = SSL_read(ssl_.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (result <= 0) {
      if (!wouldBlock(result)) close();  // the peer ended its side, or a fault
      return;
    }
    deliver({buffer.data(), static_cast<std::size_t>(result)});
  }
}

void CompanionChannel::deliver(std::span<const std::uint8_t> bytes) {
  std::vector<std::vector<std::uint8_t>> payloads;
  try {
    payloads = frames_.append(bytes);
  } catch (const CompanionError&) {
    close();
    return;
  }
  for (const auto& payload : payloads) {
    CompanionMessage message;
    try {
      message = decodeCompanionMessage(payload);
    } catch (const nlohmann::json::exception&) {
      close();
      return;
    }
    if (onMessage) onMessage(message);
    if (state_ != State::open) return;
  }
}

bool CompanionChannel::wouldBlock(int result) {
  switch (SSL_get_error(ssl_.get(), result)) {
    case SSL_ERROR_WANT_READ: return true;
    case SSL_ERROR_WANT_WRITE: wantsWrite_ = true; return true;
    default: return false;
  }
}

void CompanionChannel::watch() {
  if (state_ == State::closed || !readable_) return;
  readable_->setEnabled(state_ != State::connecting);
  writable_->setEnabled(state_ == State::connecting || wantsWrite_);
}

void CompanionChannel::send(const CompanionMessage& message) {
  if (state_ == State::closed) return;
  // A phone that stops reading is let go rather than piling status up here.
  if (unwritten_.size() >= sendLimit) {
    close();
    return;
  }
  try {
    const std::string json = companionMessageJSON(message).dump();
    unwritten_.push_back(CompanionFrames::encode({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}));
  } catch (const std::exception&) {
    close();
    return;
  }
  if (state_ != State::open) return;
  wantsWrite_ = false;
  flush();
  watch();
}

void CompanionChannel::close() {
  if (state_ == State::closed) return;
  const bool wasOpen = state_ == State::open;
  state_ = State::closed;
  dropLater(readable_);
  dropLater(writable_);
  dropLater(connectDeadline_);
  if (ssl_ && wasOpen) SSL_shutdown(ssl_.get());  // one try at close_notify; the socket never blocks
  ssl_.reset();
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  unwritten_.clear();
  auto closed = std::move(onClose);
  onReady = nullptr;
  onMessage = nullptr;
  onClose = nullptr;
  if (closed) closed();
}

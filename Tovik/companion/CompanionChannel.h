#pragma once
// One TLS connection of the phone link on a non-blocking socket watched by
// QSocketNotifier, on the main thread. It reports ready once the handshake
// is done (a failed handshake closes without ready), cuts the stream into
// messages, sends with at most four frames unwritten, and reports its end
// exactly once. Every fault ends the channel; nothing is retried.

#include <openssl/ssl.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QSocketNotifier>
#include <QTimer>

#include "CompanionFrames.h"
#include "CompanionMessage.h"
#include "CompanionTransport.h"

class CompanionChannel : public std::enable_shared_from_this<CompanionChannel> {
 public:
  static constexpr std::size_t sendLimit = 4;  // frames not yet written

  // Takes an accepted socket (the listening end) and owns it from now on.
  static std::shared_ptr<CompanionChannel> accepted(int socket, std::shared_ptr<const CompanionTransport> transport);
  // Connects to a numeric address (the phone's end); a connection not made
  // within eight seconds closes the channel.
  static std::shared_ptr<CompanionChannel> connectTo(const std::string& address, quint16 port,
                                                     std::shared_ptr<const CompanionTransport> transport);

  ~CompanionChannel();
  CompanionChannel(const CompanionChannel&) = delete;
  CompanionChannel& operator=(const CompanionChannel&) = delete;

  std::function<void()> onReady;
  std::function<void(const CompanionMessage&)> onMessage;
  std::function<void()> onClose;

  // Set the callbacks first; they all run on the main thread.
  void start();
  // Fire and forget: a message that cannot be framed or sent closes the channel.
  void send(const CompanionMessage& message);
  void close();

  bool closed() const { return state_ == State::closed; }
  std::size_t sending() const { return unwritten_.size(); }

 private:
  enum class State { idle, connecting, handshaking, open, closed };
  struct SSLFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };

  CompanionChannel(int socket, std::shared_ptr<const CompanionTransport> transport, bool server);

  void pump();
  bool finishConnect();
  bool handshake();
  void flush();
  void receive();
  void deliver(std::span<const std::uint8_t> bytes);
  bool wouldBlock(int result);
  void watch();

  int socket_;
  bool server_;
  std::shared_ptr<const CompanionTransport> transport_;
  std::unique_ptr<SSL, SSLFree> ssl_;
  State state_ = State::idle;
  bool wantsWrite_ = false;
  CompanionFrames frames_;
  std::deque<std::vector<std::uint8_t>> unwritten_;
  std::unique_ptr<QSocketNotifier> readable_;
  std::unique_ptr<QSocketNotifier> writable_;
  std::unique_ptr<QTimer> connectDeadline_;
};

#pragma once
// One TCP connection of code pairing, on either end: frames and unframes,
// encodes and decodes `CodePacket`s, keeps at most three sends outstanding
// and turns every failure into one orderly close that its owner hears about
// exactly once. It knows nothing of the exchange; its owner reacts to
// `onReady`, `onPacket` and `onClose`. Main thread only.
//
// The socket's signals reach the channel through a weak guard: a channel its
// owner let go is never called back into. Closing writes out what was
// already sent before the connection ends.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "TovikPairing/CodeFrames.h"
#include "TovikPairing/CodePacket.h"

class QTcpSocket;

namespace TovikPairing {

inline constexpr int codeChannelReadLimit = 4096;
inline constexpr int codeChannelSendLimit = 3;
// How long a closed channel's socket may still write what was sent.
inline constexpr std::chrono::seconds codeChannelLinger{5};

class CodeChannel : public std::enable_shared_from_this<CodeChannel> {
 public:
  // Takes a socket that is connected, connecting, or about to be connected
  // by its owner.
  static std::shared_ptr<CodeChannel> make(std::unique_ptr<QTcpSocket> socket);
  ~CodeChannel();
  CodeChannel(const CodeChannel&) = delete;
  CodeChannel& operator=(const CodeChannel&) = delete;

  std::function<void()> onReady;
  std::function<void(const CodePacket&)> onPacket;
  std::function<void()> onClose;

  // Set the callbacks first.
  void start();
  void send(const CodePacket& packet);
  void close();

  bool isClosed() const { return closed_; }
  // Sends handed to the socket whose bytes it has not yet written.
  int sendsOutstanding() const { return static_cast<int>(pending_.size()); }

 private:
  explicit CodeChannel(std::unique_ptr<QTcpSocket> socket);
  void becameReady();
  void readAvailable();
  void deliver(const std::vector<CodeBytes>& bodies);
  void wrote(std::int64_t bytes);
  void peerFinished();
  static void finishSocket(std::unique_ptr<QTcpSocket> socket);

  std::unique_ptr<QTcpSocket> socket_;
  CodeFrames frames_;
  std::vector<std::int64_t> pending_;  // unwritten bytes of each outstanding send
  bool started_ = false;
  bool ready_ = false;
  bool closed_ = false;
};

}  // namespace TovikPairing

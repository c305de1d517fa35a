#include "TovikPairing/CodeChannel.h"

#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

namespace TovikPairing {

std::shared_ptr<CodeChannel> CodeChannel::make(std::unique_ptr<QTcpSocket> socket) {
  return std::shared_ptr<CodeChannel>(new CodeChannel(std::move(socket)));
}

CodeChannel::CodeChannel(std::unique_ptr<QTcpSocket> socket) : socket_(std::move(socket)) {
  // Qt would otherwise read without bound ahead of us.
  socket_->setReadBufferSize(codeChannelReadLimit);
}

CodeChannel::~CodeChannel() {
  QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
  finishSocket(std::move(socket_));
}

// Lets the socket write what was already sent, then go; a peer that never
// takes those bytes does not keep it alive past the linger time. The owner
// may let the channel go from inside one of the socket's own signals, so the
// socket is always deleted from the event loop.
void CodeChannel::finishSocket(std::unique_ptr<QTcpSocket> socket) {
  QTcpSocket* s = socket.release();
  s->disconnectFromHost();
  if (s->state() == QAbstractSocket::UnconnectedState) {
    s->deleteLater();
    return;
  }
  QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  QTimer::singleShot(codeChannelLinger, s, [s] {
    s->abort();
    s->deleteLater();
  });
}

void CodeChannel::start() {
  if (started_ || closed_) return;
  started_ = true;
  const std::weak_ptr<CodeChannel> guard = weak_from_this();
  const auto with = [guard](auto action) {
    return [guard, action](auto&&... args) {
      if (auto self = guard.lock(); self && !self->closed_) action(*self, args...);
    };
  };
  QTcpSocket* socket = socket_.get();
  QObject::connect(socket, &QTcpSocket::connected, socket, with([](CodeChannel& c) { c.becameReady(); }));
  QObject::connect(socket, &QTcpSocket::readyRead, socket, with([](CodeChannel& c) { c.readAvailable(); }));
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket, with([](CodeChannel& c, qint64 n) { c.wrote(n); }));
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket, with([](CodeChannel& c, auto) { c.peerFinished(); }));
  QObject::connect(socket, &QTcpSocket::disconnected, socket, with([](CodeChannel& c) { c.peerFinished(); }));
  // An accepted socket is ready already; say so from the event loop, as for
  // one that connects later.
  if (socket->state() == QAbstractSocket::ConnectedState)
    QMetaObject::invokeMethod(socket, with([](CodeChannel& c) { c.becameReady(); }), Qt::QueuedConnection);
}

void CodeChannel::becameReady() {
  if (ready_) return;
  ready_ = true;
  const auto keep = shared_from_this();
  if (onReady) onReady();
  if (!closed_) readAvailable();
}

void CodeChannel::readAvailable() {
  if (!ready_) return;
  const auto keep = shared_from_this();
  char chunk[codeChannelReadLimit];
  while (!closed_ && socket_->bytesAvailable() > 0) {
    const qint64 n = socket_->read(chunk, sizeof chunk);
    if (n <= 0) break;
    std::vector<CodeBytes> bodies;
    try {
      bodies = frames_.append({reinterpret_cast<const std::uint8_t*>(chunk), static_cast<std::size_t>(n)});
    } catch (const std::exception&) {
      close();
      return;
    }
    deliver(bodies);
  }
}

void CodeChannel::deliver(const std::vector<CodeBytes>& bodies) {
  for (const CodeBytes& body : bodies) {
    if (closed_) return;  // closed from within onPacket: the rest is dropped
    if (!onPacket) continue;
    CodePacket packet;
    try {
      packet = decodeCodePacket(body);
    } catch (const CodePacketError&) {
      close();
      return;
    }
    onPacket(packet);
  }
}

void CodeChannel::wrote(std::int64_t bytes) {
  while (bytes > 0 && !pending_.empty()) {
    const std::int64_t taken = std::min(bytes, pending_.front());
    pending_.front() -= taken;
    bytes -= taken;
    if (pending_.front() == 0) pending_.erase(pending_.begin());
  }
}

void CodeChannel::peerFinished() {
  const auto keep = shared_from_this();
  // What the peer sent before it went is delivered first.
  readAvailable();
  close();
}

void CodeChannel::send(const CodePacket& packet) {
  if (closed_) return;
  if (sendsOutstanding() >= codeChannelSendLimit) {
    close();  // a peer that stops reading ends the channel
    return;
  }
  CodeBytes frame;
  try {
    const std::string body = encodeCodePacket(packet);
    frame = CodeFrames::encode({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  } catch (const std::exception&) {
    close();
    return;
  }
  pending_.push_back(static_cast<std::int64_t>(frame.size()));
  if (socket_->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size()))
    close();
}

void CodeChannel::close() {
  if (closed_) return;
  closed_ = true;
  const auto keep = shared_from_this();
  QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
  socket_->disconnectFromHost();
  auto closed = std::move(onClose);
  onClose = nullptr;
  onReady = nullptr;
  onPacket = nullptr;
  if (closed) closed();
}

}  // namespace TovikPairing

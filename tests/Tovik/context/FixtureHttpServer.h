#pragma once
// An HTTP server on 127.0.0.1 (a port the system picks) on the test's own
// event loop. It logs each request line and answers as the test says: a
// status and body, nothing yet (held until the test releases it, so answers
// can arrive out of order), a closed connection, silence, or a long body
// dripped a byte at a time, so the connection is never idle for long.

#include <QFile>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <vector>

class FixtureHttpServer {
 public:
  struct Answer {
    enum class Kind { reply, hold, close, stall, drip } kind = Kind::reply;
    int status = 200;
    QByteArray body;
    bool withLength = true;  // else the body ends with the connection

    static Answer json(const QByteArray& body, int status = 200) { return {Kind::reply, status, body, true}; }
    static Answer fixture(const QString& name) {
      QFile file(QStringLiteral(TOVIK_WEATHER_FIXTURES "/") + name);
      file.open(QIODevice::ReadOnly);
      return json(file.readAll());
    }
    static Answer hold() { return {Kind::hold, 0, {}, true}; }
    static Answer close() { return {Kind::close, 0, {}, true}; }
    static Answer stall() { return {Kind::stall, 0, {}, true}; }
    static Answer drip() { return {Kind::drip, 200, {}, true}; }
  };

  FixtureHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
      }
    });
  }

  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

  // Decides the answer to each request target ("/v1/search?name=…").
  std::function<Answer(const QString& target)> answer = [](const QString&) { return Answer::json("{}"); };

  // Request targets in the order they arrived.
  const std::vector<QString>& requests() const { return requests_; }
  // Answers the held request at `index` (in arrival order of held ones).
  void release(size_t index, const Answer& answer) {
    if (index < held_.size() && held_[index]) send(held_[index], answer);
  }
  size_t heldCount() const { return held_.size(); }

 private:
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    buffers_.erase(socket);
    const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    requests_.push_back(target);
    const Answer a = answer(target);
    if (a.kind == Answer::Kind::hold) held_.emplace_back(socket);
    else if (a.kind == Answer::Kind::drip) drip(socket);
    else if (a.kind != Answer::Kind::stall) send(socket, a);
  }

  // Announces 100,000 bytes and sends one every 300 ms.
  static void drip(QTcpSocket* socket) {
    socket->write("HTTP/1.1 200 Answer\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
    timer->start(300);
  }

  static void send(QTcpSocket* socket, const Answer& a) {
    if (a.kind == Answer::Kind::close) return socket->abort();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " Answer\r\nContent-Type: " +
                      (a.body.startsWith('<') ? "text/html" : "application/json") + "\r\nConnection: close\r\n";
    if (a.withLength) head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    socket->write(head + "\r\n" + a.body);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  std::vector<QString> requests_;
  std::vector<QPointer<QTcpSocket>> held_;
  std::map<QTcpSocket*, QByteArray> buffers_;
};

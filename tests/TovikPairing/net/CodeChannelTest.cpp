/*
 * Checks how CodeChannel turns a TCP byte stream into packets and how it ends, over real loopback
 * sockets. Most tests use Loopback, which puts a raw socket opposite the channel and records
 * callbacks as strings, so one comparison covers both their number and their order. Callbacks are
 * set before start(), and the sockets make progress only while waitUntil() or spin() runs the
 * event loop. Checks that something did not happen therefore spin for a while first.
 */
#include "TovikPairing/CodeChannel.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestSupport.h"

using namespace TovikPairing;
using namespace PairingNetTest;
using namespace std::chrono_literals;

namespace {

// A channel on the accepted side of a loopback connection whose other end
// is a raw socket the test writes to directly; every callback is recorded.
struct Loopback {
  Loopback() {
    application();
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    channel = CodeChannel::make(std::unique_ptr<QTcpSocket>(server.nextPendingConnection()));
    channel->onReady = [this] { events.push_back("ready"); };
    channel->onPacket = [this](const CodePacket& p) {
      // The number is the position in the CodePacket variant: a hello is recorded as "packet 0"
      // and a proof as "packet 2". Recording comes before the test's own hook, so a close made by
      // the hook is listed after its packet.
      events.push_back("packet " + std::to_string(p.index()));
      if (onPacket) onPacket(p);
    };
    channel->onClose = [this] { events.push_back("close"); };
    channel->start();
    // Once connected, the first event is "ready", which is why the expected lists below begin with
    // it.
    EXPECT_TRUE(waitUntil([&] { return !events.empty(); }));
  }
  int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
  bool closed() const { return count("close") > 0; }

  // Destruction runs in reverse order: the channel lets its socket go before the server, which in
  // Qt is the parent of accepted sockets. The event list is gone even earlier, which relies on a
  // released channel making no callbacks.
  QTcpServer server;
  QTcpSocket peer;
  std::shared_ptr<CodeChannel> channel;
  std::vector<std::string> events;
  std::function<void(const CodePacket&)> onPacket;
};

const CodePacket hello = CodeHello{CodeBytes(256, 0xA5)};
const CodePacket proof = CodeProof{CodeBytes(32, 0x11)};

}  // namespace

TEST(CodeChannelTest, CarriesPacketsBetweenTwoChannels) {
  application();
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
  auto phone = CodeChannel::make(std::move(socket));
  std::vector<CodePacket> atPhone, atHost;
  // The socket is still connecting when the channel takes it over, so the first send waits for
  // onReady.
  phone->onReady = [&] { phone->send(hello); };
  phone->onPacket = [&](const CodePacket& p) { atPhone.push_back(p); };
  phone->start();

  ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
  auto host = CodeChannel::make(std::unique_ptr<QTcpSocket>(server.nextPendingConnection()));
  const CodePacket challenge = CodeChallenge{CodeBytes(32, 1), CodeBytes(256, 2)};
  // The reply is sent from inside onPacket, so this also covers sending while a received packet is
  // being handled.
  host->onPacket = [&](const CodePacket& p) {
    atHost.push_back(p);
    host->send(challenge);
  };
  host->start();

  ASSERT_TRUE(waitUntil([&] { return !atPhone.empty(); }));
  EXPECT_EQ(atHost, std::vector<CodePacket>{hello});
  EXPECT_EQ(atPhone, std::vector<CodePacket>{challenge});
  EXPECT_TRUE(waitUntil([&] { return phone->sendsOutstanding() == 0 && host->sendsOutstanding() == 0; }));
  phone->close();
  host->close();
}

TEST(CodeChannelTest, AFrameSplitOverManyReadsIsDeliveredOnceWhole) {
  Loopback l;
  const QByteArray frame = packetFrame(hello);
  // Sends everything but the last byte in pieces of up to 50. A frame of 120 bytes would go out as
  // 50, 50 and 19, with byte 119 held back. Without the flush and the spin, Qt could join the
  // pieces into one write.
  for (qsizetype i = 0; i + 1 < frame.size(); i += 50) {
    l.peer.write(frame.mid(i, std::min<qsizetype>(50, frame.size() - 1 - i)));
    l.peer.flush();
    spin(2ms);
  }
  spin(50ms);
  EXPECT_EQ(l.count("packet 0"), 0);
  l.peer.write(frame.right(1));
  ASSERT_TRUE(waitUntil([&] { return l.count("packet 0") == 1; }));
  spin(50ms);
  EXPECT_EQ(l.events, (std::vector<std::string>{"ready", "packet 0"}));
}

TEST(CodeChannelTest, TheLastFrameArrivesBeforeThePeersClose) {
  Loopback l;
  l.peer.write(packetFrame(hello) + packetFrame(proof));
  // Qt sends what is still buffered before it disconnects, so the data and the end of the
  // connection can reach the channel together. Both packets have to be reported before the close.
  l.peer.disconnectFromHost();
  ASSERT_TRUE(waitUntil([&] { return l.closed(); }));
  EXPECT_EQ(l.events, (std::vector<std::string>{"ready", "packet 0", "packet 2", "close"}));
  EXPECT_TRUE(l.channel->isClosed());
}

TEST(CodeChannelTest, ClosingFromOnPacketDropsTheRestOfTheChunk) {
  Loopback l;
  // The first close happens while two proofs may already be waiting behind the hello; neither may
  // be delivered. The second call must not add another "close".
  l.onPacket = [&](const CodePacket&) {
    l.channel->close();
    l.channel->close();
  };
  l.peer.write(packetFrame(hello) + packetFrame(proof) + packetFrame(proof));
  ASSERT_TRUE(waitUntil([&] { return l.closed(); }));
  spin(50ms);
  EXPECT_EQ(l.events, (std::vector<std::string>{"ready", "packet 0", "close"}));
  // The peer sees the connection end.
  EXPECT_TRUE(waitUntil([&] { return l.peer.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(CodeChannelTest, BadInputClosesWithoutAnAnswer) {
  // The explicit lengths keep the NUL bytes, which would otherwise end the strings. The last two
  // inputs are bare 4-byte big-endian lengths: 00 00 20 01 is 8,193, one over the limit, and has
  // to be refused without waiting for a body.
  const QByteArray inputs[] = {
      frameOf("not json"),
      frameOf(R"({"hello":{"_0":"A"}})"),
      frameOf(encodeCodePacket(hello) + std::string("\0junk", 5)),  // a whole packet, then more
      QByteArray("\0\0\0\0", 4),         // empty frame
      QByteArray("\0\0\x20\x01", 4),     // over 8,192
  };
  for (const QByteArray& input : inputs) {
    Loopback l;
    l.peer.write(input);
    ASSERT_TRUE(waitUntil([&] { return l.closed(); })) << input.toHex().toStdString();
    EXPECT_EQ(l.count("close"), 1);
    EXPECT_TRUE(waitUntil([&] { return l.peer.state() == QAbstractSocket::UnconnectedState; }));
    // Qt keeps received bytes readable after a disconnect, so an empty read here means that
    // nothing was sent back.
    EXPECT_EQ(l.peer.readAll(), QByteArray());
  }
}

TEST(CodeChannelTest, AFourthOutstandingSendClosesTheChannel) {
  Loopback l;  // the peer never reads
  // No event loop runs between these sends, so none can complete and the count is exactly 3.
  for (int i = 0; i < 3; ++i) l.channel->send(proof);
  EXPECT_EQ(l.channel->sendsOutstanding(), 3);
  EXPECT_FALSE(l.channel->isClosed());
  // Once the socket has written them, the count falls and sends go on.
  ASSERT_TRUE(waitUntil([&] { return l.channel->sendsOutstanding() == 0; }));
  for (int i = 0; i < 3; ++i) l.channel->send(proof);
  EXPECT_FALSE(l.closed());
  // The close has to happen inside send() itself, because both checks follow without running the
  // event loop.
  l.channel->send(proof);
  EXPECT_TRUE(l.channel->isClosed());
  EXPECT_EQ(l.count("close"), 1);
}

TEST(CodeChannelTest, OnCloseRunsOnceEvenWhenItClosesAgain) {
  Loopback l;
  int closes = 0;
  // This replaces the recording callback. Closing again from within it would recurse without end
  // if the channel were not already marked as closed.
  l.channel->onClose = [&] {
    ++closes;
    l.channel->close();
  };
  l.channel->close();
  l.channel->close();
  l.peer.write(packetFrame(hello));
  spin(50ms);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(l.count("packet 0"), 0);
}

TEST(CodeChannelTest, AFailedConnectionClosesWithoutReady) {
  application();
  quint16 port = 0;
  {
    // Port 0 lets the system pick a free port; leaving the block closes the listener, so the
    // connection is refused.
    QTcpServer probe;  // a port that nobody listens on any more
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QHostAddress::LocalHost, port);
  auto channel = CodeChannel::make(std::move(socket));
  bool ready = false;
  int closes = 0;
  channel->onReady = [&] { ready = true; };
  channel->onClose = [&] { ++closes; };
  channel->start();
  ASSERT_TRUE(waitUntil([&] { return closes > 0; }));
  spin(50ms);
  EXPECT_FALSE(ready);
  EXPECT_EQ(closes, 1);
}

TEST(CodeChannelTest, AReleasedChannelStaysSilentAndLetsTheConnectionGo) {
  Loopback l;
  // Releasing is not closing: the peer sees the connection end, but onClose does not run.
  l.channel.reset();
  l.peer.write(packetFrame(hello));
  EXPECT_TRUE(waitUntil([&] { return l.peer.state() == QAbstractSocket::UnconnectedState; }));
  spin(50ms);
  EXPECT_EQ(l.events, std::vector<std::string>{"ready"});
}

TEST(CodeChannelTest, AnOwnerMayLetTheChannelGoInsideOnClose) {
  // The close comes from inside the socket's own signals: a bad frame, and
  // the peer going away.
  for (const bool peerLeaves : {false, true}) {
    Loopback l;
    bool closed = false;
    // The flag is set before the reset, since releasing the channel can destroy this very function
    // along with its captures.
    l.channel->onClose = [&] {
      closed = true;
      l.channel.reset();
    };
    if (peerLeaves) l.peer.disconnectFromHost();
    else l.peer.write(frameOf("not json"));
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    spin(50ms);
    EXPECT_EQ(l.channel, nullptr);
  }
}

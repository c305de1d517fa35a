// The phone link on loopback: our listener and our client, and OpenSSL's own
// s_client and s_server as the peers that must agree on the one suite and
// refuse everything else.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "CompanionChannel.h"
#include "CompanionFailure.h"
#include "CompanionListener.h"
#include "PeerProcess.h"
#include "QtTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
const std::string phoneID = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// Puts the length header in front of a JSON text, giving the raw bytes that a foreign client has
// to send.
Bytes framed(const std::string& payload) { return CompanionFrames::encode(Bytes(payload.begin(), payload.end())); }

// Copies the data, so the result does not depend on the vector's lifetime.
QByteArray bytes(const Bytes& data) { return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())); }

// One of this machine's IPv6 link-local addresses written as DNS-SD
// resolves it, "fe80::…%interface"; none when no interface has one.
std::optional<std::string> linkLocalAddress() {
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (const ifaddrs* a = all; a && !found; a = a->ifa_next) {
    // An entry may have no address at all, so the null check has to come before the family is
    // read. Interfaces that are down are passed over.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET6 || !(a->ifa_flags & IFF_UP)) continue;
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
    if (!IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) continue;
    char text[INET6_ADDRSTRLEN];
    // inet_ntop writes the address without its scope, so the interface name is appended, giving
    // for example "fe80::1%eth0". The text is copied into the result before the list that holds
    // the name is freed.
    if (::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) found = std::string(text) + "%" + a->ifa_name;
  }
  ::freeifaddrs(all);
  return found;
}

// The openssl tool takes its pre-shared key as hex digits. The key is dereferenced unchecked, so
// the pairing must hold a valid secret.
QString keyHex(const CompanionPairing& pairing) {
  const auto key = pairing.key();
  return bytes(Bytes(key->view().begin(), key->view().end())).toHex();
}

// What a listening end saw of its connections.
struct Seen {
  std::vector<CompanionMessage> messages;
  int ready = 0;
  int closed = 0;
  // Holds a share of each followed channel, so a test can still send through it once the
  // listener's callback has returned.
  std::vector<std::shared_ptr<CompanionChannel>> channels;

  // The callbacks capture this object's address: a Seen must not be moved or destroyed while a
  // channel can still call back. Call this before start(), so that no event goes uncounted.
  void follow(const std::shared_ptr<CompanionChannel>& channel) {
    channel->onReady = [this] { ++ready; };
    channel->onMessage = [this](const CompanionMessage& message) { messages.push_back(message); };
    channel->onClose = [this] { ++closed; };
    channels.push_back(channel);
  }
};

// Each test gets a fresh pairing and a listener keyed with it on a free loopback port. The
// connecting side is either our own channel, using the same transport, or the openssl process in
// `client`, which is given the key and identity as arguments.
class CompanionChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApplication();
    pairing = CompanionPairing::make("Mac", CodexDate{});
    transport = CompanionTransport::parameters(pairing);
    listener = std::make_unique<CompanionListener>(transport);
    // Follows the channel before starting it, so the callbacks are in place when the handshake
    // begins.
    listener->onChannel = [this](std::shared_ptr<CompanionChannel> channel) {
      server.follow(channel);
      channel->start();
    };
    // Port 0 lets the system choose a free port; the tests read it back from the listener.
    ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
  }

  // Killing rather than asking also ends a client that a test has suspended with SIGSTOP.
  void TearDown() override {
    if (client.state() != QProcess::NotRunning) {
      client.kill();
      client.waitForFinished(10000);
    }
  }

  // The arguments of a client that is accepted; the refusal cases change one of them at a time.
  // With -quiet, s_client does not treat its input as commands and stays connected when that input
  // ends, so the framed bytes pass through unchanged.
  QStringList clientArguments() const {
    return {"s_client", "-connect", QString("127.0.0.1:%1").arg(listener->serverPort()), "-quiet", "-tls1_2",
            "-cipher", CompanionTransport::cipherList, "-psk", keyHex(pairing),
            "-psk_identity", QString::fromStdString(CompanionTransport::identityPrefix + pairing.id)};
  }

  // Runs s_client with the arguments, writing `input` once connected.
  void runClient(const QStringList& arguments, const QByteArray& input) {
    client.start("openssl", arguments);
    ASSERT_TRUE(client.waitForStarted(10000));
    client.write(input);
  }

  CompanionPairing pairing;
  std::shared_ptr<const CompanionTransport> transport;
  std::unique_ptr<CompanionListener> listener;
  Seen server;
  PeerProcess client;
};

TEST_F(CompanionChannelTest, OurTwoEndsTalk) {
  auto phone = CompanionChannel::connectTo("127.0.0.1", listener->serverPort(), transport);
  Seen seen;
  seen.follow(phone);
  phone->start();
  phone->send(CompanionHello{phoneID});  // queued until the handshake is done
  // Waits for both ends: the server has the queued hello, and the phone's side has reported ready.
  ASSERT_TRUE(waitUntil([&] { return server.messages.size() == 1 && seen.ready == 1; }));
  EXPECT_EQ(server.messages[0], CompanionMessage(CompanionHello{phoneID}));
  const CompanionStatus status{CodexDate{3}, "app", CompanionPhase::working, {{"w", "Role", "working", "#000000"}}, 1};
  server.channels[0]->send(status);
  ASSERT_TRUE(waitUntil([&] { return seen.messages.size() == 1; }));
  EXPECT_EQ(seen.messages[0], CompanionMessage(status));

  // Closing reports onClose before it returns, as the check without a wait shows, and a second
  // close reports nothing more.
  phone->close();
  phone->close();
  EXPECT_EQ(seen.closed, 1);
  ASSERT_TRUE(waitUntil([&] { return server.closed == 1; }));
  server.channels[0]->send(CompanionPing{});  // nothing happens after the end
  EXPECT_EQ(server.closed, 1);
}

TEST_F(CompanionChannelTest, OpenSSLClientWithTheOneSuiteDeliversAHello) {
  if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "no openssl";
  // The JSON is spelled out by hand rather than built by our encoder, so the test also pins the
  // wire form of a hello.
  runClient(clientArguments(), bytes(framed(R"({"hello":{"phoneID":")" + phoneID + R"("}})")));
  ASSERT_TRUE(waitUntil([&] { return !server.messages.empty(); }));
  EXPECT_EQ(server.messages[0], CompanionMessage(CompanionHello{phoneID}));
  EXPECT_EQ(server.ready, 1);
  EXPECT_EQ(server.closed, 0);
}

// Each case spoils one argument of an otherwise good client. The server must then report a close
// without ever having been ready or delivering a message.
TEST_F(CompanionChannelTest, EveryOtherClientFailsTheHandshake) {
  if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "no openssl";
  const auto other = CompanionPairing::make("Other", CodexDate{});
  struct Case {
    const char* what;
    std::function<void(QStringList&)> change;
  };
  // indexOf finds the option and the next position holds its value. The identity case keeps the 18
  // characters of the prefix and lowers just the pairing's id, so the comparison has to respect
  // case.
  const std::vector<Case> cases = {
      {"TLS 1.3", [](QStringList& a) { a[a.indexOf("-tls1_2")] = "-tls1_3"; }},
      {"another cipher", [](QStringList& a) { a[a.indexOf("-cipher") + 1] = "PSK-AES256-GCM-SHA384"; }},
      {"lower-case identity", [](QStringList& a) { auto& id = a[a.indexOf("-psk_identity") + 1]; id = "TovikCompanion.v1." + id.mid(18).toLower(); }},
      {"another key", [&](QStringList& a) { a[a.indexOf("-psk") + 1] = keyHex(other); }},
  };
  for (const auto& c : cases) {
    // Starts the counts at zero again and lets go of the previous case's channel. The object keeps
    // its address, so the listener's callback goes on filling the same one.
    server = Seen{};
    auto arguments = clientArguments();
    c.change(arguments);
    runClient(arguments, bytes(framed(R"({"hello":{"phoneID":")" + phoneID + R"("}})")));
    EXPECT_TRUE(waitUntil([&] { return server.closed == 1; })) << c.what;
    // The process object is used again for the next case, and it can start a new program only
    // after the last one has ended.
    EXPECT_TRUE(waitUntil([&] { return client.state() == QProcess::NotRunning; })) << c.what;
    EXPECT_EQ(server.ready, 0) << c.what;
    EXPECT_TRUE(server.messages.empty()) << c.what;
  }
}

// `delivered` is the number of messages that must still get through before the connection ends: a
// good frame ahead of a bad one counts, even when both arrive together.
TEST_F(CompanionChannelTest, BadInputEndsTheConnection) {
  if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "no openssl";
  const Bytes hello = framed(R"({"hello":{"phoneID":"P"}})");
  struct Case {
    const char* what;
    Bytes sent;
    std::size_t delivered;
  };
  Bytes helloThenBadJSON = hello;
  for (auto b : framed("{not json")) helloThenBadJSON.push_back(b);
  Bytes helloThenNullPing = hello;
  for (auto b : framed(R"({"ping":null})")) helloThenNullPing.push_back(b);
  // The NUL case gives the literal's length, 5, because the text would otherwise end at its first
  // byte. The last case announces 65,536 + 1 bytes, one above the largest payload, and sends
  // nothing after the header, so the length alone must be enough to refuse it.
  const std::vector<Case> cases = {
      {"hello, then bad JSON in one read", helloThenBadJSON, 1},
      {"a ping holding null", helloThenNullPing, 1},
      {"two case keys", framed(R"({"hello":{"phoneID":"P"},"ping":{}})"), 0},
      {"a hello, a NUL byte and more", framed(R"({"hello":{"phoneID":"P"}})" + std::string("\0junk", 5)), 0},
      {"zero length", Bytes{0, 0, 0, 0}, 0},
      {"65,537 announced", Bytes{0, 1, 0, 1}, 0},
  };
  for (const auto& c : cases) {
    server = Seen{};
    runClient(clientArguments(), bytes(c.sent));
    EXPECT_TRUE(waitUntil([&] { return server.closed == 1; })) << c.what;
    EXPECT_EQ(server.messages.size(), c.delivered) << c.what;
    // The client may still be running after the server has closed, so it is ended before the next
    // case starts it again.
    client.kill();
    client.waitForFinished(10000);
  }
}

// A suspended process keeps its connection open but takes nothing from it, so data piles up in the
// system's buffers and then in the channel. The channel must give up by itself instead of queueing
// without end.
TEST_F(CompanionChannelTest, PeerThatStopsReadingIsLetGo) {
  if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "no openssl";
  runClient(clientArguments(), bytes(framed(R"({"ping":{}})")));
  ASSERT_TRUE(waitUntil([&] { return !server.messages.empty(); }));
  ::kill(static_cast<pid_t>(client.processId()), SIGSTOP);  // the phone stops reading
  CompanionStatus big{CodexDate{}, "app", CompanionPhase::working, {}, 0};
  // Twelve ids of 5,000 characters make about 60,000 in one message, near the 65,536 a frame may
  // hold, so the buffers fill after few sends.
  big.workers.assign(12, CompanionWorker{std::string(5000, 'i'), "Role", "working", "#000000"});
  const auto channel = server.channels[0];
  std::size_t mostUnwritten = 0;
  // The condition does the work: each poll samples the backlog, then adds one more message until
  // the channel has closed. The highest sample must equal the limit exactly, so the channel fills
  // up to it and never beyond.
  const bool letGo = waitUntil([&] {
    mostUnwritten = std::max(mostUnwritten, channel->sending());
    if (!channel->closed()) channel->send(big);
    return channel->closed();
  }, 120);
  ::kill(static_cast<pid_t>(client.processId()), SIGCONT);
  EXPECT_TRUE(letGo);
  EXPECT_EQ(mostUnwritten, CompanionChannel::sendLimit);
  EXPECT_EQ(server.closed, 1);
}

TEST_F(CompanionChannelTest, OurClientAgainstOpenSSLServer) {
  if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "no openssl";
  PeerProcess peer;
  // Both output streams are read as one, so the port line is found whichever stream carries it.
  peer.setProcessChannelMode(QProcess::MergedChannels);
  peer.start("openssl", {"s_server", "-accept", "127.0.0.1:0", "-nocert", "-naccept", "1", "-tls1_2", "-cipher",
                         CompanionTransport::cipherList, "-psk", keyHex(pairing), "-psk_identity",
                         QString::fromStdString(CompanionTransport::identityPrefix + pairing.id)});
  ASSERT_TRUE(peer.waitForStarted(10000));
  QByteArray output;
  quint16 port = 0;
  ASSERT_TRUE(waitUntil([&] {
    output += peer.readAll();
    const auto match = QRegularExpression(R"(ACCEPT .*:(\d+))").match(QString::fromUtf8(output));
    if (match.hasMatch()) port = static_cast<quint16>(match.captured(1).toUInt());
    return port != 0;
  })) << output.toStdString();

  auto phone = CompanionChannel::connectTo("127.0.0.1", port, transport);
  Seen seen;
  seen.follow(phone);
  phone->start();
  phone->send(CompanionPing{});
  // s_server prints what it decrypts. The frame's four length bytes come before the JSON, hence a
  // search within the output rather than a comparison.
  EXPECT_TRUE(waitUntil([&] {
    output += peer.readAll();
    return output.contains(R"({"ping":{}})");
  })) << output.toStdString();
  EXPECT_EQ(seen.ready, 1);
  phone->close();
  peer.kill();
  peer.waitForFinished(10000);
}

TEST_F(CompanionChannelTest, UnreachablePeerClosesWithoutReady) {
  listener->close();  // nothing listens on the port any more
  // One address is well formed and the other cannot be parsed. Both still yield a channel, and the
  // failure arrives through onClose after start(), so a caller has a single path to handle.
  for (const std::string& address : {std::string("127.0.0.1"), std::string("not an address")}) {
    auto phone = CompanionChannel::connectTo(address, listener->serverPort(), transport);
    Seen seen;
    seen.follow(phone);
    phone->start();
    EXPECT_TRUE(waitUntil([&] { return seen.closed == 1; })) << address;
    EXPECT_EQ(seen.ready, 0);
  }
}

TEST_F(CompanionChannelTest, ALinkLocalAddressConnectsThroughItsInterface) {
  const auto address = linkLocalAddress();
  if (!address) GTEST_SKIP() << "no interface has an IPv6 link-local address";
  // The fixture listens on the IPv4 loopback address, which a link-local IPv6 address cannot
  // reach, so the listener is reopened on all IPv6 interfaces.
  listener->close();
  ASSERT_TRUE(listener->listen(QHostAddress::AnyIPv6, 0));
  auto phone = CompanionChannel::connectTo(*address, listener->serverPort(), transport);
  Seen seen;
  seen.follow(phone);
  phone->start();
  // Either outcome ends the wait, so a refused connection fails at once instead of running into
  // the timeout.
  EXPECT_TRUE(waitUntil([&] { return seen.ready == 1 || seen.closed == 1; })) << *address;
  EXPECT_EQ(seen.ready, 1) << *address;
  phone->close();
}

TEST_F(CompanionChannelTest, ConnectionNotMadeInTimeCloses) {
  // A listener that never accepts, its queue filled: further connection
  // attempts get no answer at all.
  const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listening, 0), 0);
  // The socket was bound to port 0, so the port actually given has to be read back before anyone
  // can connect to it.
  ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    // Non-blocking sockets let connect return at once; a blocking one would hang as soon as the
    // queue is full.
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), length);
  }
  // getpeername succeeds only on a connected socket, so this waits until the first filler really
  // occupies the queue.
  ASSERT_TRUE(waitUntil([&] {
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    return ::getpeername(fillers[0], reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
  }));
  auto phone = CompanionChannel::connectTo("127.0.0.1", ntohs(address.sin_port), transport);
  Seen seen;
  seen.follow(phone);
  const double started = MonotonicClock::now();
  phone->start();
  // The wait is far longer than the limit being tested, so a slow machine does not fail it; the
  // lower bound below shows that the close came from the timeout and not from a refusal.
  EXPECT_TRUE(waitUntil([&] { return seen.closed == 1; }, 60));
  EXPECT_GE(MonotonicClock::now() - started, 8.0);  // not before the eight seconds
  EXPECT_EQ(seen.ready, 0);
  for (int fd : fillers) ::close(fd);
  ::close(listening);
}

TEST(CompanionTransportTest, OnlyValidCredentialsKeyALink) {
  // The expiry plays no part in building the transport, because a stored pairing has to go on
  // working long after its invitation has run out.
  auto pairing = CompanionPairing::make("Mac", CodexDate{-1e9});  // expired is fine
  EXPECT_NO_THROW(CompanionTransport::parameters(pairing));
  pairing.secret = "a2V5a2V5a2V5a2V5a2V5aw==";  // 16 bytes
  // Catches the error by hand because its failure code matters as well as its type; getting past
  // the call is itself a failure.
  try {
    CompanionTransport::parameters(pairing);
    ADD_FAILURE() << "a 16-byte key keyed a link";
  } catch (const CompanionError& error) {
    EXPECT_EQ(error.failure(), CompanionFailure::invalidInvitation);
  }
}

}  // namespace

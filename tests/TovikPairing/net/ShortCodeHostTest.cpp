/*
 * Checks the computer's side of pairing: when an offer shows its code, which connections it takes
 * and how it ends. HostBench supplies the fake announcement and the clock, and RawPeer sends exact
 * bytes to the real listening port. An offer ends by expiry, refusal, success, five used
 * connections or stop(); a port of 0 is the sign that it no longer listens. Several tests then
 * move the clock 200 s, past the 120 s lifetime, to show that an ended offer reports nothing more.
 */
#include "TovikPairing/ShortCodeHost.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <memory>

#include "CodeOfferSupport.h"
#include "TovikPairing/CodeInvitation.h"
#include "TovikPairing/DisplayName.h"

using namespace TovikPairing;
using namespace PairingNetTest;
using namespace std::chrono_literals;

namespace {

std::size_t characters(const std::string& utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), hence code points: é as one
  // scalar is 2 bytes and counts once, but a letter with a combining accent counts twice.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

}  // namespace

TEST(ShortCodeHostTest, ShowsTheCodeOnceAnnouncedAndAgainAfterTheDaemonReturns) {
  HostBench bench;
  bench.host->start(bytesOf("x"), "Desk");
  EXPECT_TRUE(bench.states.empty()) << "nothing to show before the service is announced";
  // The announcement exists before the code is shown, already with the real port, so the host has
  // to be listening by then.
  const auto& service = bench.dns->livePublication()->service;
  EXPECT_TRUE(isSessionID(service.name));
  EXPECT_EQ(service.name, *bench.host->sessionID());
  EXPECT_EQ(service.type, "_tovikpair._tcp");
  EXPECT_EQ(service.port, bench.host->port());
  EXPECT_NE(service.port, 0);
  EXPECT_EQ(service.txt, (DnsSdTxt{{"name", "Desk"}}));

  bench.dns->setPublishState(DnsSdPublishState::established);
  // Waiting adds no state. The second established repeats the first report with the same code and
  // expiry, since it is still the same offer.
  bench.dns->setPublishState(DnsSdPublishState::waiting);
  EXPECT_EQ(bench.states.size(), 1u) << "a daemon that went away is waited for";
  bench.dns->setPublishState(DnsSdPublishState::established);
  ASSERT_EQ(bench.states.size(), 2u);
  EXPECT_EQ(bench.states[0], bench.states[1]);
  EXPECT_EQ(bench.states[0].code.size(), 6u);
  EXPECT_EQ(bench.states[0].expiresAt, bench.time->now() + codeLifetime);
}

TEST(ShortCodeHostTest, ListensOnIPv4AndIPv6) {
  HostBench bench;
  bench.start();
  QTcpServer probe;
  // The probe tells a machine without IPv6 apart from a host that fails to listen on it.
  if (!probe.listen(QHostAddress::LocalHostIPv6, 0)) GTEST_SKIP() << "no IPv6 loopback here";
  for (const QHostAddress& address : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
    QTcpSocket socket;
    socket.connectToHost(address, bench.host->port());
    EXPECT_TRUE(socket.waitForConnected(20000)) << address.toString().toStdString();
  }
  // Both sockets were destroyed in the loop, yet the count is 2: connections() counts those used
  // so far, not those still open.
  EXPECT_TRUE(waitUntil([&] { return bench.host->connections() == 2; }));
}

TEST(ShortCodeHostTest, ARefusedAnnouncementStopsTheOfferAsUnavailable) {
  HostBench bench;
  bench.start();
  // The refusal comes after the code was shown, so the states are display and then unavailable.
  bench.dns->setPublishState(DnsSdPublishState::failed);
  ASSERT_EQ(bench.states.back(), ShortCodeHostState::of(Kind::unavailable));
  EXPECT_EQ(bench.host->port(), 0);
  EXPECT_FALSE(bench.dns->livePublication());
  bench.time->advance(200s);
  spin(100ms);
  EXPECT_EQ(bench.states.size(), 2u);
}

TEST(ShortCodeHostTest, TheDeadlineIsTheEarlierOfTheGivenOneAndTheCodeLifetime) {
  struct Case {
    std::optional<std::chrono::seconds> given;
    std::chrono::seconds deadline;
  };
  // The lifetime of 120 s is an upper limit: without a given deadline it applies, 30 s is earlier
  // and wins, and 10 minutes is cut back to 120 s.
  for (const Case& c : {Case{std::nullopt, 120s}, Case{30s, 30s}, Case{10min, 120s}}) {
    HostBench bench;
    std::optional<ContinuousTime> at;
    if (c.given) at = bench.time->now() + *c.given;
    bench.host->start(bytesOf("x"), "Desk", at);
    bench.dns->setPublishState(DnsSdPublishState::established);
    ASSERT_EQ(bench.states.size(), 1u);
    EXPECT_EQ(bench.states[0].expiresAt, bench.time->now() + c.deadline);
    // Stops one second short, at 29 s or 119 s, to show that the offer does not expire early.
    bench.time->advance(c.deadline - 1s);
    spin(50ms);
    EXPECT_EQ(bench.count(Kind::expired), 0);
    bench.time->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return bench.count(Kind::expired) == 1; }));
    EXPECT_EQ(bench.host->port(), 0) << "an expired offer stops listening";
  }
}

TEST(ShortCodeHostTest, RejectedStartsStopTheEarlierOfferAndKeepNothing) {
  struct Case {
    std::size_t payload;
    std::chrono::seconds expiresIn;
    std::optional<CodePairingError> error;
  };
  // 2,048 bytes is the largest payload taken and 2,049 is refused. A deadline equal to the present
  // moment (0 s) already counts as expired, like one 5 s in the past.
  for (const Case& c : {Case{2048, 60s, std::nullopt}, Case{2049, 60s, CodePairingError::invalidMessage},
                        Case{10, 0s, CodePairingError::expired}, Case{10, -5s, CodePairingError::expired}}) {
    HostBench bench;
    bench.start();
    // Held on to so that its live flag can still be read after the host has dropped the
    // publication.
    const auto first = bench.dns->livePublication();
    try {
      bench.host->start(CodeBytes(c.payload, 7), "Desk", bench.time->now() + c.expiresIn);
      EXPECT_FALSE(c.error);
    } catch (const CodePairingFailure& failure) {
      ASSERT_TRUE(c.error);
      EXPECT_EQ(failure.error(), *c.error);
      EXPECT_FALSE(bench.host->sessionID());
      EXPECT_EQ(bench.host->port(), 0);
    }
    EXPECT_FALSE(first->live) << "the earlier offer ends in every case";
  }
}

TEST(ShortCodeHostTest, ANewStartBringsANewCodeSessionAndService) {
  HostBench bench;
  bench.start();
  const auto first = *bench.host->sessionID();
  const auto firstCode = bench.code();
  bench.start();
  EXPECT_NE(*bench.host->sessionID(), first);
  EXPECT_EQ(bench.dns->livePublication()->service.name, *bench.host->sessionID());
  // Codes may repeat by chance (one in a million), ids may not.
  EXPECT_EQ(bench.states.size(), 2u);
}

TEST(ShortCodeHostTest, TheAnnouncedNameIsCleanedAndFitsOneTxtEntry) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // 25 bytes
  struct Case {
    std::string given;
    std::string announced;
  };
  // Line breaks and tabs are dropped, not turned into spaces. The family emoji, four emoji held
  // together by joiners, goes as a whole, and 70 letters are cut to the limit of 60 characters.
  for (const Case& c : {Case{"Ana's\nLaptop", "Ana'sLaptop"}, Case{"Desk\tTop", "DeskTop"},
                        Case{"A" + family + "B", "AB"}, Case{std::string(70, 'x'), std::string(60, 'x')}}) {
    EXPECT_EQ(codeServiceTxtName(c.given), c.announced) << c.given;
  }
  // An emoji with a skin tone is one character of two scalars (8 bytes): kept
  // whole and only as many as fit with "name=" in 255 bytes.
  const std::string thumbs = repeated("\U0001F44D\U0001F3FD", 60);
  // Each name meets a different limit. The thumbs run out of bytes: 250 / 8 gives 31 of them, 248
  // bytes. The accented letters take 3 bytes each, so 60 of them need just 180 bytes and the limit
  // of 60 characters cuts off the rest.
  for (const std::string& name : {thumbs, repeated("e\u0301", 60) + repeated("\u00e9", 10)}) {
    const std::string txt = codeServiceTxtName(name);
    EXPECT_LE(txt.size() + 5, dnsSdTxtEntryLimit);
    // Cleaning the result once more must change nothing, so a receiver that applies the same rules
    // shows the same name.
    EXPECT_EQ(cleanDisplayName(txt, 60), txt);
    EXPECT_EQ(name.compare(0, txt.size(), txt), 0) << "a prefix of whole characters";
  }
  EXPECT_EQ(codeServiceTxtName(thumbs).size(), 31u * 8u);
  // 60 of these letters take 120 bytes, so here the character limit decides, not the entry size.
  EXPECT_EQ(characters(codeServiceTxtName(repeated("\u00e9", 70))), 60u);
}

TEST(ShortCodeHostTest, BadConnectionsCloseWithoutAReplyAndCount) {
  const std::string hello = encodeCodePacket(CodeHello{CodeBytes(256, 2)});
  const QByteArray tooLong = QByteArray::fromHex("00002001");  // 8,193
  // The proof and the challenge are well-formed packets that a host does not accept at this point;
  // the other cases fail as frames or as packets.
  const std::vector<std::pair<const char*, QByteArray>> cases{
      {"a length of 8,193", tooLong},
      {"a proof before any hello", packetFrame(CodeProof{CodeBytes(32, 1)})},
      {"a challenge", packetFrame(CodeChallenge{CodeBytes(32, 1), CodeBytes(256, 2)})},
      {"a body that is no packet", frameOf("{\"nothing\":1}")},
      // A whole hello with bytes after it is no hello: no challenge comes back.
      {"a hello, a NUL byte and more", frameOf(hello + std::string("\0junk", 5))},
      {"a hello and a second value", frameOf(hello + "{}")},
  };
  std::unique_ptr<HostBench> bench;
  int used = 0;
  for (const auto& [what, bytes] : cases) {
    // Five used connections end a code: a new offer for every four cases.
    if (!bench || used == 4) {
      bench = std::make_unique<HostBench>();
      bench->start();
      used = 0;
    }
    RawPeer peer(bench->host->port());
    peer.socket.write(bytes);
    EXPECT_TRUE(peer.waitClosed()) << what;
    EXPECT_TRUE(peer.received.isEmpty()) << what;
    // A connection that sent nonsense is used up like any other, so the count rises by one per
    // case.
    EXPECT_EQ(bench->host->connections(), ++used) << what;
  }
}

TEST(ShortCodeHostTest, ASecondHelloEndsTheConnectionAfterItsChallenge) {
  HostBench bench;
  bench.start();
  CodeClient client(bench.code(), *bench.host->sessionID());
  RawPeer peer(bench.host->port());
  peer.socket.write(packetFrame(CodeHello{client.publicKey()}));
  // More than 4 bytes means that something beyond the length prefix has arrived, so the host has
  // answered the first hello.
  ASSERT_TRUE(waitUntil([&] { return (peer.received += peer.socket.readAll()).size() > 4; }));
  // Emptied so that the last check covers just what follows the second hello.
  peer.received.clear();
  peer.socket.write(packetFrame(CodeHello{client.publicKey()}));
  EXPECT_TRUE(peer.waitClosed());
  EXPECT_TRUE(peer.received.isEmpty());
}

TEST(ShortCodeHostTest, FiveUsedConnectionsExhaustTheCodeOnceAndASixthIsRefused) {
  HostBench bench;
  bench.start();
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 5; ++i) peers.push_back(std::make_unique<RawPeer>(bench.host->port()));
  ASSERT_TRUE(waitUntil([&] { return bench.host->connections() == 5; }));
  RawPeer sixth(bench.host->port());
  // The system completes the TCP connection, so the sixth peer connects and is then closed by the
  // host, without being counted.
  EXPECT_TRUE(sixth.waitClosed());
  EXPECT_EQ(bench.host->connections(), 5);

  // With four of the five failed, the last open connection could still bring the right code, so
  // the offer must not end yet.
  for (int i = 0; i < 4; ++i) peers[i]->socket.write(frameOf("not json"));
  ASSERT_TRUE(waitUntil([&] { return peers[3]->socket.state() == QAbstractSocket::UnconnectedState; }));
  spin(100ms);
  EXPECT_EQ(bench.count(Kind::attemptsExhausted), 0) << "one connection is still open";
  peers[4]->socket.write(frameOf("not json"));
  ASSERT_TRUE(waitUntil([&] { return bench.count(Kind::attemptsExhausted) == 1; }));
  EXPECT_EQ(bench.host->port(), 0);
  bench.time->advance(200s);
  spin(100ms);
  EXPECT_EQ(bench.states.size(), 2u) << "nothing after the offer ended";
}

TEST(ShortCodeHostTest, AnIdleConnectionIsClosedAfterTenSecondsAndCounts) {
  HostBench bench;
  bench.start();
  RawPeer peer(bench.host->port());
  ASSERT_TRUE(waitUntil([&] { return bench.host->connections() == 1; }));
  // Nothing is sent on this connection; it stays open at 9 s and is closed at 10 s.
  bench.time->advance(9s);
  spin(100ms);
  EXPECT_EQ(peer.socket.state(), QAbstractSocket::ConnectedState);
  bench.time->advance(1s);
  EXPECT_TRUE(peer.waitClosed());
  EXPECT_EQ(bench.host->connections(), 1);
}

TEST(ShortCodeHostTest, StopInsideTheReportSilencesTheOffer) {
  HostBench bench;
  // The hook runs inside the first display report, so the host is stopped in the middle of its own
  // callback and has to cope with that.
  bench.onState = [&](const ShortCodeHostState&) { bench.host->stop(); };
  bench.start();
  ASSERT_EQ(bench.states.size(), 1u);
  EXPECT_EQ(bench.host->port(), 0);
  EXPECT_FALSE(bench.dns->livePublication());
  // Neither a late answer from the daemon nor the passed deadline may bring another report after
  // stop().
  bench.dns->setPublishState(DnsSdPublishState::established);
  bench.time->advance(200s);
  spin(100ms);
  EXPECT_EQ(bench.states.size(), 1u);
}

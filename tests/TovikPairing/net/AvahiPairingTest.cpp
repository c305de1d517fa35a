// Host and discovery over a real avahi-daemon on a private network; see
// AvahiDaemon.h for how it is kept off every real network.
#include <QProcess>
#include <gtest/gtest.h>

#include "AvahiDaemon.h"
#include "CodeOfferSupport.h"
#include "PeerProcess.h"
#include "TovikPairing/AvahiDnsSd.h"

using namespace TovikPairing;
using namespace PairingNetTest;
using namespace std::chrono_literals;

namespace {

struct BrowsedService {
  std::string name;
  std::string address;
  std::string port;
  std::string txt;
};

// avahi-browse writes bytes outside printable ASCII as a backslash and three
// decimal digits.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The three digits give the byte's decimal value: \195\169 becomes 0xC3 0xA9, the UTF-8 form
    // of é. Skipping 3 here and 1 in the loop header passes the whole escape. A backslash before a
    // non-digit yields the character after it, and one at the very end is copied unchanged.
    if (text[i] == '\\' && i + 3 < text.size() + 0 && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 3)));
      i += 3;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// Takes one snapshot: -t makes avahi-browse exit once it has listed what it knows, so a test that
// waits for a service calls this repeatedly.
std::vector<BrowsedService> avahiBrowse() {
  PeerProcess browse;
  browse.start(AvahiDaemon::find("avahi-browse"), {"-rpt", "_tovikpair._tcp"});
  browse.waitForFinished(20000);
  std::vector<BrowsedService> found;
  for (const QByteArray& line : browse.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> f = line.split(';');
    // Resolved lines begin with = and hold the name in field 3, the address in 7, the port in 8
    // and the TXT from 9 on. The shorter + lines, for services not resolved yet, are skipped.
    if (f.size() < 10 || f[0] != "=") continue;
    // A TXT value may itself contain semicolons, so the fields from 9 on are joined again before
    // the outer quotes come off.
    std::string txt = f.mid(9).join(';').toStdString();
    if (txt.size() >= 2 && txt.front() == '"') txt = txt.substr(1, txt.size() - 2);
    found.push_back({unescape(f[3].toStdString()), f[7].toStdString(), f[8].toStdString(), unescape(txt)});
  }
  return found;
}

class AvahiPairingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    // An empty string means success. After a skip dns is still null, but GoogleTest leaves out the
    // test body and runs only TearDown, which finds no publishers.
    if (std::string why = daemon.ensureRunning(); !why.empty()) GTEST_SKIP() << "no private avahi-daemon: " << why;
    dns = makeAvahiDnsSd();
  }
  void TearDown() override {
    // The daemon is shared between tests, so a service still published here could turn up in the
    // next test's browse.
    for (auto& p : publishers) {
      p->terminate();
      p->waitForFinished(10000);
    }
  }

  // Keeps the recording of HostBench but swaps in a host on the real daemon and clock.
  // HostBench::start() and found() need the fake, which is gone, so the host is started directly.
  // The callback's raw pointer stays valid when the unique_ptr moves to the caller.
  std::unique_ptr<HostBench> host(const std::string& name, const CodeBytes& payload = bytesOf("invitation")) {
    auto bench = std::make_unique<HostBench>();
    bench->dns.reset();
    bench->host = ShortCodeHost::make({dns, time});
    bench->host->onState = [raw = bench.get()](const ShortCodeHostState& s) { raw->states.push_back(s); };
    bench->host->start(payload, name);
    EXPECT_TRUE(waitUntil([&] { return bench->count(Kind::display) > 0; })) << "the offer was not announced";
    return bench;
  }

  std::unique_ptr<PhoneBench> phone() {
    auto bench = std::make_unique<PhoneBench>();
    bench->discovery = CodeDiscovery::make({dns, time});
    bench->discovery->onInvitation = [raw = bench.get()](const CodeBytes& p) { raw->invitations.push_back(p); };
    // The new CodeDiscovery starts without callbacks; those set by PhoneBench belonged to the one
    // it replaces.
    bench->discovery->onChange = [raw = bench.get()] {
      if (raw->discovery->message()) raw->messages.push_back(*raw->discovery->message());
    };
    return bench;
  }

  // avahi-publish announces the service for as long as it runs, so the process is kept until
  // TearDown.
  void publish(const QStringList& args) {
    publishers.push_back(std::make_unique<PeerProcess>());
    publishers.back()->start(AvahiDaemon::find("avahi-publish"), QStringList{"-s"} + args);
  }

  AvahiDaemon& daemon = AvahiDaemon::shared();
  std::shared_ptr<SystemContinuousTime> time = std::make_shared<SystemContinuousTime>();
  std::shared_ptr<DnsSd> dns;
  std::vector<std::unique_ptr<PeerProcess>> publishers;
};

}  // namespace

TEST_F(AvahiPairingTest, AnotherClientSeesTheOfferWithItsPortAndAWholeNameWithin255Bytes) {
  // The name has 60 characters but 6 + 54 * 8 = 438 bytes. Beside "name=" and these first 6 bytes,
  // 255 - 5 - 6 = 244 remain, enough for 30 emoji. The entry is then 251 bytes long; one more
  // emoji would make it 259.
  std::string name = "Ana's ";
  for (int i = 0; i < 54; ++i) name += "\U0001F44D\U0001F3FD";  // one character, 8 bytes
  auto offer = host(name);
  std::vector<BrowsedService> seen;
  ASSERT_TRUE(waitUntil([&] { return !(seen = avahiBrowse()).empty(); }));
  EXPECT_EQ(seen[0].name, *offer->host->sessionID());
  EXPECT_EQ(seen[0].address, AvahiDaemon::address);
  EXPECT_EQ(seen[0].port, std::to_string(offer->host->port()));
  EXPECT_EQ(seen[0].txt, "name=" + codeServiceTxtName(name));
  EXPECT_LE(seen[0].txt.size(), dnsSdTxtEntryLimit);
  EXPECT_EQ(seen[0].txt.size(), 5 + 6 + 8u * 30) << "as many whole emoji as fit";
}

TEST_F(AvahiPairingTest, TheRightCodeDeliversThePayloadOnce) {
  const CodeBytes payload(2048, 0x42);
  auto offer = host("Desk", payload);
  auto device = phone();
  device->discovery->discover(offer->code());
  ASSERT_TRUE(waitUntil([&] { return !device->invitations.empty(); }));
  EXPECT_EQ(device->invitations, std::vector<CodeBytes>{payload});
  EXPECT_EQ(offer->states.back(), ShortCodeHostState::of(Kind::accepted));
  EXPECT_EQ(device->messages.front(), CodeDiscoveryText::looking);
  EXPECT_FALSE(device->discovery->message());
  spin(500ms);
  EXPECT_EQ(device->invitations.size(), 1u);
  EXPECT_EQ(offer->count(Kind::accepted), 1);
}

TEST_F(AvahiPairingTest, AWrongCodeDoesNotConnect) {
  auto offer = host("Desk");
  auto device = phone();
  // The code is generated, so an offer that happens to have 000000 gets 000001 as its wrong code.
  device->discovery->discover(offer->code() == "000000" ? "000001" : "000000");
  ASSERT_TRUE(waitUntil([&] { return device->discovery->phase() == Phase::idle; }));
  EXPECT_EQ(device->discovery->message(), CodeDiscoveryText::didNotConnect);
  EXPECT_TRUE(device->invitations.empty());
  EXPECT_EQ(offer->host->connections(), 1);
}

TEST_F(AvahiPairingTest, SeveralOffersAskForAChoiceAndForeignServicesAreLeftOut) {
  auto kitchen = host("Kitchen");
  auto desk = host("Desk");
  publish({"Office printer", "_tovikpair._tcp", "4000", "name=Printer"});
  publish({"2f1e1a8e-3c4b-4d6a-9e8f-0a1b2c3d4e5f", "_tovikpair._tcp", "4001"});
  // All four are on the network before the search begins.
  ASSERT_TRUE(waitUntil([&] { return avahiBrowse().size() == 4; }));
  auto device = phone();
  // A lone offer would go straight to the exchange; the choice needs several in view.
  device->discovery->discover("123456");
  ASSERT_TRUE(waitUntil([&] { return device->discovery->nearby().size() == 3; }))
      << device->discovery->nearby().size();
  EXPECT_EQ(device->discovery->phase(), Phase::choosing);
  EXPECT_EQ(device->discovery->message(), CodeDiscoveryText::choose);
  // The order is by name, although Kitchen started first. The printer is missing because its name
  // is no session id, and the service without TXT gets the default name.
  const std::vector<NearbyPairingMac> expected{{*desk->host->sessionID(), "Desk"},
                                                {*kitchen->host->sessionID(), "Kitchen"},
                                                {"2f1e1a8e-3c4b-4d6a-9e8f-0a1b2c3d4e5f", "Nearby computer"}};
  EXPECT_EQ(device->discovery->nearby(), expected);

  device->discovery->choose(*kitchen->host->sessionID());
  ASSERT_TRUE(waitUntil([&] { return device->discovery->phase() == Phase::idle; }));
  EXPECT_EQ(kitchen->host->connections(), 1) << "the chosen computer was asked";
  EXPECT_EQ(desk->host->connections(), 0);
}

TEST_F(AvahiPairingTest, ADaemonRestartShowsTheSameCodeAgainAndTheSearchWaitsForIt) {
  auto offer = host("Desk");
  // A copy, since the second display report grows the vector and could invalidate a reference into
  // it.
  const ShortCodeHostState shown = offer->states.front();
  daemon.stopDaemon();
  auto device = phone();
  device->discovery->discover(shown.code);
  ASSERT_TRUE(waitUntil([&] { return device->discovery->message() == CodeDiscoveryText::waiting; }))
      << device->discovery->message().value_or("(none)");
  EXPECT_EQ(device->discovery->phase(), Phase::searching);

  ASSERT_TRUE(daemon.launchDaemon());
  // The host announces again by itself when the daemon is back, with no new start() and so with
  // the same code and expiry.
  ASSERT_TRUE(waitUntil([&] { return offer->count(Kind::display) == 2; }, 40s));
  EXPECT_EQ(offer->states[1], shown);
  ASSERT_TRUE(waitUntil([&] { return !device->invitations.empty(); }, 40s));
  EXPECT_EQ(offer->states.back(), ShortCodeHostState::of(Kind::accepted));
}

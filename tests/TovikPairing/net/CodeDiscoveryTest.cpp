/*
 * Checks the phone's side of pairing: which codes it takes, which offers it lists, and how a
 * search or an exchange ends. Browse results, browser states and time are fed in by hand through
 * PhoneBench, so their effects can be checked at once, while the exchange runs over real TCP and
 * needs the event loop. A search that finds one offer goes straight to the exchange; one that
 * finds several stops for choose(). Tests with a HostBench pass its offer on through found(), and
 * the two benches have separate clocks.
 */
#include "TovikPairing/CodeDiscovery.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include "CodeOfferSupport.h"

using namespace TovikPairing;
using namespace PairingNetTest;
using namespace std::chrono_literals;

namespace {

// Upper case on purpose: discovery lists ids in lower case, so expectations use lower(idA), while
// idB is already in that form.
const std::string idA = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string idB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Leaving out the TXT record (nullopt) differs from an empty one, and offers may come with either.
// The default port serves tests that need no answer; the others pass the port of a listening
// server.
DnsSdFound service(const std::string& name, std::optional<DnsSdTxt> txt, std::uint16_t port = 9) {
  return {name, "_tovikpair._tcp", "local", "127.0.0.1", port, std::move(txt)};
}

std::string lower(std::string s) {
  // The cast matters because std::tolower is undefined for negative values, which a plain char can
  // hold.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TEST(CodeDiscoveryTest, RejectedCodesLeaveItIdleAndTheBudgetFollowsTheCode) {
  PhoneBench phone;
  // A letter, one digit too few, one too many, and six Arabic-Indic digits: only ASCII digits
  // count, even where the number of characters is right.
  for (const std::string code : {"12a456", "12345", "1234567", "١٢٣٤٥٦"}) {
    try {
      phone.discovery->discover(code);
      ADD_FAILURE() << code;
    } catch (const CodePairingFailure& failure) {
      EXPECT_EQ(failure.error(), CodePairingError::invalidCode);
    }
    EXPECT_EQ(phone.discovery->phase(), Phase::idle);
    EXPECT_FALSE(phone.discovery->message());
  }
  // Five exchanges with one code use it up; another code starts afresh.
  for (int i = 0; i < 5; ++i) {
    phone.discovery->discover("123456");
    // The single result starts an exchange inside this call, and the next discover() replaces it
    // before the event loop runs. An attempt is thus used up when the exchange starts, not when it
    // fails, and the sixth discover() throws.
    phone.dns->reportResults({service(idA, DnsSdTxt{})});
    EXPECT_EQ(phone.discovery->phase(), Phase::exchange);
  }
  try {
    phone.discovery->discover("123456");
    ADD_FAILURE();
  } catch (const CodePairingFailure& failure) {
    EXPECT_EQ(failure.error(), CodePairingError::attemptsExhausted);
  }
  EXPECT_NO_THROW(phone.discovery->discover("654321"));
  EXPECT_EQ(phone.discovery->message(), CodeDiscoveryText::looking);
}

TEST(CodeDiscoveryTest, ListsOnlyOffersNamedBySessionIdsSortedByName) {
  PhoneBench phone;
  phone.discovery->discover("123456");
  EXPECT_TRUE(phone.discovery->busy());
  EXPECT_EQ(phone.dns->liveBrowser()->type, "_tovikpair._tcp");
  // Four results give three entries. The printer's name is no session id, the 70 letters are cut
  // to 60, and a missing TXT gives the default name. The two results with the same id both stay,
  // as their names differ.
  phone.dns->reportResults({service("Office printer", DnsSdTxt{{"name", "Printer"}}),
                            service(idA, DnsSdTxt{{"name", std::string(70, 'z')}}), service(idB, std::nullopt),
                            service(idA, DnsSdTxt{{"name", "Another"}})});
  const std::vector<NearbyPairingMac> expected{
      {lower(idA), "Another"}, {idB, "Nearby computer"}, {lower(idA), std::string(60, 'z')}};
  EXPECT_EQ(phone.discovery->nearby(), expected);
  EXPECT_EQ(phone.discovery->phase(), Phase::choosing);
  EXPECT_FALSE(phone.discovery->busy());
  EXPECT_EQ(phone.discovery->message(), CodeDiscoveryText::choose);

  // An id that is not in the list is ignored and the choice stays open.
  phone.discovery->choose("not-listed");
  EXPECT_EQ(phone.discovery->phase(), Phase::choosing);
  phone.discovery->choose(idB);
  EXPECT_EQ(phone.discovery->phase(), Phase::exchange);
  EXPECT_EQ(phone.discovery->message(), CodeDiscoveryText::checking);
  EXPECT_FALSE(phone.dns->liveBrowser()) << "the search ends with the choice";
  // A second choice during the exchange is ignored too.
  phone.discovery->choose(lower(idA));
  EXPECT_EQ(phone.discovery->phase(), Phase::exchange);
}

TEST(CodeDiscoveryTest, TheBrowserWaitsOrFails) {
  PhoneBench phone;
  phone.discovery->discover("123456");
  // Waiting is not an end: the search stays busy and keeps its browser. Failure, below, ends it
  // and releases the browser.
  phone.dns->setBrowseState(DnsSdBrowseState::waiting);
  EXPECT_EQ(phone.discovery->message(), CodeDiscoveryText::waiting);
  EXPECT_EQ(phone.discovery->phase(), Phase::searching);
  EXPECT_TRUE(phone.discovery->busy());
  phone.dns->setBrowseState(DnsSdBrowseState::failed);
  EXPECT_EQ(phone.discovery->message(), CodeDiscoveryText::browserFailed);
  EXPECT_EQ(phone.discovery->phase(), Phase::idle);
  EXPECT_FALSE(phone.dns->liveBrowser());
}

TEST(CodeDiscoveryTest, TheSearchAndAStalledExchangeTimeOut) {
  PhoneBench phone;
  phone.discovery->discover("123456");
  // The search lasts 30 s: still running at 29, over at 30.
  phone.time->advance(29s);
  spin(50ms);
  EXPECT_EQ(phone.discovery->phase(), Phase::searching);
  phone.time->advance(1s);
  ASSERT_TRUE(waitUntil([&] { return phone.discovery->phase() == Phase::idle; }));
  EXPECT_EQ(phone.discovery->message(), CodeDiscoveryText::timedOut);

  QTcpServer silent;  // takes the connection and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  phone.discovery->discover("123456");
  // The offer turns up 20 s into the search, so the exchange is 9 s old at the next check and 10 s
  // old when it ends.
  phone.time->advance(20s);
  phone.dns->reportResults({service(idA, std::nullopt, silent.serverPort())});
  // The clock moves on only after the connection exists, so the timeout hits an exchange that is
  // connected and gets no answer.
  ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
  phone.time->advance(9s);
  spin(50ms);
  EXPECT_EQ(phone.discovery->phase(), Phase::exchange) << "the exchange has its own ten seconds";
  phone.time->advance(1s);
  ASSERT_TRUE(waitUntil([&] { return phone.discovery->phase() == Phase::idle; }));
  EXPECT_EQ(phone.discovery->message(), CodeDiscoveryText::timedOut);
}

TEST(CodeDiscoveryTest, TheRightCodeDeliversThePayloadOnce) {
  HostBench host;
  PhoneBench phone;
  const CodeBytes payload(2048, 0x5A);
  host.start(payload, "Desk");
  phone.discovery->discover(host.code());
  RawPeer bystander(host.host->port());  // another phone, still connected
  phone.dns->reportResults({host.found()});
  ASSERT_TRUE(waitUntil([&] { return !phone.invitations.empty(); }));
  EXPECT_EQ(phone.invitations, std::vector<CodeBytes>{payload});
  EXPECT_EQ(phone.discovery->phase(), Phase::idle);
  EXPECT_FALSE(phone.discovery->message());
  EXPECT_TRUE(phone.discovery->nearby().empty());
  EXPECT_EQ(host.states.back(), ShortCodeHostState::of(Kind::accepted));
  EXPECT_TRUE(bystander.waitClosed()) << "other connections end with the success";
  EXPECT_EQ(host.host->port(), 0);
  // 200 s is well past the code's lifetime of 120 s, so an expiry timer left running would add a
  // third state after display and accepted.
  host.time->advance(200s);
  spin(100ms);
  EXPECT_EQ(host.count(Kind::accepted), 1);
  EXPECT_EQ(host.states.size(), 2u);
  EXPECT_EQ(phone.invitations.size(), 1u);
}

TEST(CodeDiscoveryTest, AWrongCodeEndsAsAConnectionThatDidNotConnect) {
  HostBench host;
  PhoneBench phone;
  host.start();
  phone.discovery->discover(host.code() == "000000" ? "000001" : "000000");
  phone.dns->reportResults({host.found()});
  ASSERT_TRUE(waitUntil([&] { return phone.discovery->phase() == Phase::idle; }));
  EXPECT_EQ(phone.discovery->message(), CodeDiscoveryText::didNotConnect);
  EXPECT_TRUE(phone.invitations.empty());
  // The one state is the display report: a wrong code uses up a connection but leaves the offer
  // open for another try.
  EXPECT_EQ(host.states.size(), 1u) << "the offer goes on";
  EXPECT_EQ(host.host->connections(), 1);
}

TEST(CodeDiscoveryTest, CancellingDuringTheExchangeSaysNothing) {
  HostBench host;
  PhoneBench phone;
  host.start();
  phone.discovery->discover(host.code());
  phone.dns->reportResults({host.found()});
  // The exchange has begun, but no event loop has run since, so the cancel comes before any reply
  // could be handled.
  ASSERT_EQ(phone.discovery->phase(), Phase::exchange);
  phone.discovery->cancel();
  // The host still counts the connection that the phone gave up.
  ASSERT_TRUE(waitUntil([&] { return host.host->connections() == 1; }));
  spin(200ms);
  EXPECT_FALSE(phone.discovery->message());
  EXPECT_TRUE(phone.invitations.empty());
}

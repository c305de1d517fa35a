// The server on fake DNS-SD, an in-memory store and a manual continuous
// clock, with phones connecting over real loopback TLS.
#include <gtest/gtest.h>

#include "CompanionServerBench.h"
#include "CompanionPhoneSimulator.h"
#include "CompanionServerText.h"
#include "CompanionSnapshot.h"

namespace Text = CompanionServerText;

namespace {

using namespace CompanionTest;

// Walks one QR pairing from offer to live link: the phone connects with the offered pairing, its
// hello stores the pairing under its id, and the server answers with a status. The enabled
// preference is switched on along the way; restore() depends on it after a restart.
TEST(MacCompanionServer, QRPairingSavesThePhoneAndSendsStatusAtOnceAndOnEveryChange) {
  ServerBench bench;
  EXPECT_EQ(bench.state().message, Text::unpaired);
  const CompanionPairing pairing = bench.offerQR();
  EXPECT_EQ(bench.state().message, Text::scanCode);
  EXPECT_EQ(pairing.macName, "Desk");
  // Announced by the lower-case id; the TLS identity keeps it upper-case.
  auto publication = bench.live(MacCompanionServer::serviceType);
  ASSERT_TRUE(publication);
  std::string lower = pairing.id;
  // std::tolower needs a value that fits an unsigned char (or EOF); a negative char would be
  // undefined behaviour, hence the inner cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(publication->service.name, "tovik-" + lower);
  // Makes sure the id held a capital letter at all; without one, the name check above would pass
  // even if the server lowered nothing.
  EXPECT_NE(pairing.id, lower);
  EXPECT_TRUE(publication->service.txt.empty());

  CompanionPhone phone(pairing, bench.server().port());
  ASSERT_TRUE(phone.connect());
  phone.hello("6f1a3b2c-1d4e-4f50-8a6b-7c8d9e0f1a2b");  // lower case is a UUID too
  ASSERT_TRUE(phone.waitForStatuses(1));
  EXPECT_TRUE(bench.state().paired);
  EXPECT_TRUE(bench.state().phoneConnected);
  EXPECT_FALSE(bench.state().invitation);
  EXPECT_EQ(bench.state().message, Text::connected);
  EXPECT_EQ(bench.defaults.value(MacCompanionServer::enabledKey), CodexJSON(true));
  auto stored = bench.store->load();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pairing, pairing);
  EXPECT_EQ(stored->phoneID, "6f1a3b2c-1d4e-4f50-8a6b-7c8d9e0f1a2b");

  // The counts run on over the connection: the hello brought status 1, publish() brings 2 although
  // nothing changed, and the ping is answered with 3.
  bench.server().publish();
  ASSERT_TRUE(phone.waitForStatuses(2));
  phone.channel->send(CompanionPing{});
  ASSERT_TRUE(phone.waitForStatuses(3));
  // The offer's expiry does nothing to a paired link.
  bench.advance(121s);
  EXPECT_TRUE(bench.server().isListening());
  EXPECT_FALSE(phone.closed);
}

// publish() must be harmless both before a listener exists and while an offer is open with no
// phone on it.
TEST(MacCompanionServer, PublishWithoutAPhoneSendsNothingAndBreaksNothing) {
  ServerBench bench;
  bench.server().publish();
  bench.offerQR();
  bench.server().publish();
  EXPECT_EQ(bench.server().authenticatedPhones(), 0u);
}

// Each breaks one rule on a connection of a pending QR pairing: the
// connection is closed with no answer and nothing is saved.
TEST(MacCompanionServer, ConnectionsBreakingARuleAreClosedWithoutAnswer) {
  // One conversation: the messages are sent in order on a single connection, and the last one is
  // the one that breaks a rule.
  struct Case {
    const char* name;
    std::vector<CompanionMessage> said;
    bool pairs;  // whether the first message paired
  };
  const std::vector<Case> cases = {
      {"hello that is no UUID", {CompanionHello{"1234"}}, false},
      {"status from the phone", {CompanionStatus{}}, false},
      {"ping before hello", {CompanionPing{}}, false},
      {"second hello", {CompanionHello{phoneA}, CompanionHello{phoneA}}, true},
      {"status after hello", {CompanionHello{phoneA}, CompanionStatus{}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerBench bench;
    const CompanionPairing offered = bench.offerQR();
    CompanionPhone phone(offered, bench.server().port());
    ASSERT_TRUE(phone.connect());
    // Sent back to back without waiting for answers, so the server must finish a valid hello,
    // saving and status included, before it judges the message behind it.
    for (const auto& message : c.said) phone.channel->send(message);
    ASSERT_TRUE(phone.waitForClose());
    EXPECT_EQ(phone.statuses.size(), c.pairs ? 1u : 0u);
    // Closing the connection does not undo a pairing: after a valid first hello the phone stays
    // stored and merely counts as away. Without one, the offer stands and the code is still there
    // to scan.
    EXPECT_EQ(bench.store->stored.has_value(), c.pairs);
    EXPECT_EQ(bench.state().paired, c.pairs);
    EXPECT_FALSE(bench.state().phoneConnected);
    EXPECT_EQ(bench.state().message, c.pairs ? Text::phoneAway : Text::scanCode);
  }
}

TEST(MacCompanionServer, ASilentConnectionIsClosedAfterEightSeconds) {
  ServerBench bench;
  const CompanionPairing offered = bench.offerQR();
  CompanionPhone phone(offered, bench.server().port());
  ASSERT_TRUE(phone.connect());
  // The sockets run in real time but the clock is moved by hand. The server must have taken the
  // connection before the clock moves, or its eight seconds would start after the advance.
  ASSERT_TRUE(waitUntil([&] { return bench.server().openConnections() == 1; }));
  bench.advance(7s);
  EXPECT_EQ(bench.server().openConnections(), 1u);
  bench.advance(1s);
  EXPECT_TRUE(phone.waitForClose());
  EXPECT_EQ(bench.server().openConnections(), 0u);
}

// Four connections may be open at once, whether or not they have said hello. The fifth is dropped
// before it becomes ready, and the four already there are left alone.
TEST(MacCompanionServer, AFifthConnectionIsRefusedWithoutAChannel) {
  ServerBench bench;
  const CompanionPairing pairing = bench.offerQR();
  std::vector<std::unique_ptr<CompanionPhone>> phones;
  for (int i = 0; i < 4; ++i) {
    phones.push_back(std::make_unique<CompanionPhone>(pairing, bench.server().port()));
    ASSERT_TRUE(phones.back()->connect());
  }
  ASSERT_TRUE(waitUntil([&] { return bench.server().openConnections() == 4; }));
  CompanionPhone fifth(pairing, bench.server().port());
  EXPECT_TRUE(fifth.waitForClose());
  EXPECT_FALSE(fifth.ready);
  EXPECT_EQ(bench.server().openConnections(), 4u);
}

TEST(MacCompanionServer, TheOfferEndsAfterTwoMinutesAndALateHelloSavesNothing) {
  ServerBench bench;
  const CompanionPairing offered = bench.offerQR();
  CompanionPhone phone(offered, bench.server().port());
  ASSERT_TRUE(phone.connect());
  // The offer lasts 120 s: at 119 s the server still listens, and one second more takes away both
  // listener and invitation.
  bench.advance(119s);
  EXPECT_TRUE(bench.server().isListening());
  bench.advance(1s);
  EXPECT_FALSE(bench.server().isListening());
  EXPECT_FALSE(bench.state().invitation);
  EXPECT_EQ(bench.state().message, Text::pairingExpired);
  EXPECT_TRUE(phone.waitForClose());
  EXPECT_FALSE(bench.store->stored);
}

TEST(MacCompanionServer, AListenerReadyAfterTheExpiryShowsNoInvitation) {
  ServerBench bench;
  // Called directly, with false for the QR kind, so that the announcement can be held back until
  // 121 s, one second past the life of the offer.
  bench.server().beginPairing(false);
  bench.time->advance(121s);  // the announcement arrives late; the expiry is queued behind it
  bench.announce();
  // A ready listener must not bring up an invitation whose time has passed, even though the expiry
  // itself may not have been handled yet.
  EXPECT_FALSE(bench.state().invitation);
  EXPECT_EQ(bench.state().message, Text::pairingExpired);
}

TEST(MacCompanionServer, AStoredPhoneReconnectsAndAnotherIsClosed) {
  ServerBench bench;
  auto first = bench.pairPhone();
  CompanionPairing pairing = bench.server().credential()->pairing;
  // A newer connection of the same phone replaces the older one.
  CompanionPhone again(pairing, bench.server().port());
  ASSERT_TRUE(again.connect());
  again.hello(phoneA);
  ASSERT_TRUE(again.waitForStatuses(1));
  EXPECT_TRUE(first->waitForClose());
  // Lets the server work through the end of the older connection. That late close must not mark
  // the phone as away, since the newer connection now stands for it.
  drainEvents();
  EXPECT_TRUE(bench.state().phoneConnected);
  EXPECT_EQ(bench.state().message, Text::connected);

  // The stranger holds the right pairing, so its TLS connection succeeds; it is turned away for
  // its id alone, and the stored id stays as it was.
  CompanionPhone stranger(pairing, bench.server().port());
  ASSERT_TRUE(stranger.connect());
  stranger.hello(phoneB);
  EXPECT_TRUE(stranger.waitForClose());
  EXPECT_TRUE(stranger.statuses.empty());
  EXPECT_EQ(bench.store->load()->phoneID, phoneA);
}

TEST(MacCompanionServer, RestoreAfterARestartReopensTheLinkForTheSamePhone) {
  ServerBench bench;
  bench.pairPhone();
  bench.server_.reset();  // the app quits; the store and preferences stay

  // After the reset, server() yields a new server that knows nothing but what the store and the
  // preferences hold.
  bool done = false;
  bench.server().restore([&] { done = true; });
  // Loading runs in the background: restore() returns with starting set, and the callback comes
  // later from the event loop.
  EXPECT_TRUE(bench.state().starting);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(bench.state().paired);
  bench.announce();
  EXPECT_EQ(bench.state().message, Text::linked);
  EXPECT_FALSE(bench.state().invitation);
  CompanionPhone phone(bench.store->load()->pairing, bench.server().port());
  ASSERT_TRUE(phone.connect());
  phone.hello(phoneA);
  EXPECT_TRUE(phone.waitForStatuses(1));
  phone.channel->close();
  drainEvents();
  // The close reaches the server over a real socket, so the state has to be waited for. The
  // pairing survives it and the message turns to phone away.
  ASSERT_TRUE(waitUntil([&] { return !bench.state().phoneConnected; }));
  EXPECT_EQ(bench.state().message, Text::phoneAway);
}

TEST(MacCompanionServer, RestoreWithoutAUsableStoredPairing) {
  {
    ServerBench bench;  // never paired: nothing happens
    bool done = false;
    bench.server().restore([&] { done = true; });
    // With the preference unset, the callback runs before restore() returns, so there is nothing
    // to wait for.
    EXPECT_TRUE(done);
    EXPECT_FALSE(bench.state().starting);
    EXPECT_EQ(bench.state().message, Text::unpaired);
  }
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "keyring unavailable" : "no item");
    ServerBench bench;
    // Preference on but no pairing to be had: an empty store and a failing one end alike, with the
    // load message and no listener.
    bench.defaults.set(MacCompanionServer::enabledKey, true);
    bench.store->failing = failing;
    bool done = false;
    bench.server().restore([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(bench.state().paired);
    EXPECT_FALSE(bench.server().isListening());
    EXPECT_EQ(bench.state().message, Text::loadFailed);
    // A failed load leaves the preference on, so a later restore() will try the store again.
    EXPECT_EQ(bench.defaults.value(MacCompanionServer::enabledKey), CodexJSON(true));
  }
}

TEST(MacCompanionServer, StopDuringRestoreDropsTheLoadedPairing) {
  ServerBench bench;
  bench.pairPhone();
  bench.server_.reset();
  bool done = false;
  bench.server().restore([&] { done = true; });
  // stop() comes while the load is still under way. The callback must run all the same, but the
  // pairing that arrives is dropped and no listener opens.
  bench.server().stop();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(bench.state().starting);
  EXPECT_FALSE(bench.state().paired);
  EXPECT_FALSE(bench.server().isListening());
}

// The credential is saved before the first status goes out. When saving fails, the phone is closed
// without a status and so is never told it is paired, and the listener goes too.
TEST(MacCompanionServer, AKeyringThatCannotSaveEndsTheLink) {
  ServerBench bench;
  const CompanionPairing offered = bench.offerQR();
  CompanionPhone phone(offered, bench.server().port());
  ASSERT_TRUE(phone.connect());
  bench.store->failing = true;
  phone.hello(phoneA);
  EXPECT_TRUE(phone.waitForClose());
  EXPECT_TRUE(phone.statuses.empty());
  EXPECT_FALSE(bench.state().paired);
  EXPECT_FALSE(bench.server().isListening());
  EXPECT_EQ(bench.state().message, Text::saveFailed);
}

TEST(MacCompanionServer, ForgettingAndPairingAgainFollowTheKeyring) {
  ServerBench bench;
  bench.pairPhone();
  const CompanionServerState before = bench.state();
  bench.server().beginPairing(true);  // a paired phone must be forgotten first
  // The whole state is compared, not just the message: the refused call must leave no trace, not
  // even a starting flag.
  EXPECT_EQ(bench.state(), before);

  bench.store->failing = true;
  // A failed forget still ends the pairing on this side and switches the preference off, though
  // the item remains in the store.
  EXPECT_FALSE(bench.server().forget());
  EXPECT_EQ(bench.state().message, Text::forgetFailed);
  EXPECT_FALSE(bench.state().paired);
  EXPECT_EQ(bench.defaults.value(MacCompanionServer::enabledKey), CodexJSON(false));
  // While the old item could not be removed, a new pairing is refused and the failure message
  // stays. Once the store works, forget() can be called again, and its success clears the block.
  bench.server().beginPairing(false);
  EXPECT_EQ(bench.state().message, Text::forgetFailed);
  EXPECT_FALSE(bench.server().isListening());

  bench.store->failing = false;
  EXPECT_TRUE(bench.server().forget());
  EXPECT_EQ(bench.state().message, Text::unpaired);
  EXPECT_FALSE(bench.store->stored);
}

TEST(MacCompanionServer, ListenerStatesShowTheirSentences) {
  ServerBench bench;
  bench.server().beginPairing(false);
  // Waiting is a passing state: starting stays set and the listener is kept. Failed is final and
  // clears both.
  bench.announce(DnsSdPublishState::waiting);
  EXPECT_EQ(bench.state().message, Text::discoveryWaiting);
  EXPECT_TRUE(bench.state().starting);
  bench.announce(DnsSdPublishState::failed);
  EXPECT_EQ(bench.state().message, Text::listenerFailed);
  EXPECT_FALSE(bench.server().isListening());
  EXPECT_FALSE(bench.state().starting);
}

TEST(MacCompanionServer, CodePairingShowsTheHostsCodeAndAReadyAgainReplacesTheHost) {
  ServerBench bench;
  bench.server().beginPairing(true);
  EXPECT_TRUE(bench.state().codePairingActive);
  bench.announce();
  // Two announcements are needed here, the listener's and then the code host's. Until the second
  // is established there is no code to show, so the state is still starting.
  EXPECT_TRUE(bench.state().starting);
  EXPECT_FALSE(bench.state().invitation);
  auto host = bench.live("_tovikpair._tcp");
  ASSERT_TRUE(host);
  // announce() speaks for the listener; the code host's publication is driven by hand through its
  // own callback.
  host->onState(DnsSdPublishState::established);
  drainEvents();
  ASSERT_TRUE(bench.state().shortCode);
  EXPECT_EQ(bench.state().shortCode->size(), 6u);
  EXPECT_EQ(bench.state().message, Text::enterDigits);
  EXPECT_FALSE(bench.state().starting);
  // The code host never outlives the pairing.
  EXPECT_EQ(*bench.state().codeExpiresAt, bench.time->now() + 120s);

  // The daemon came back and announced the listener again: the old code
  // host goes before a new one starts.
  bench.announce();
  EXPECT_FALSE(host->live);
  // One and not two: a leftover host would keep offering a code that the state no longer shows.
  EXPECT_EQ(bench.liveCount("_tovikpair._tcp"), 1);

  bench.advance(120s);
  EXPECT_EQ(bench.liveCount("_tovikpair._tcp"), 0);
  EXPECT_FALSE(bench.state().shortCode);
  EXPECT_FALSE(bench.state().codePairingActive);
  EXPECT_FALSE(bench.server().isListening());
}

TEST(MacCompanionServer, ARefusedCodeAnnouncementEndsThePairing) {
  ServerBench bench;
  bench.server().beginPairing(true);
  bench.announce();
  // Without its code host the pairing cannot go on, so a failure there also closes the listener,
  // which had been announced without trouble.
  bench.live("_tovikpair._tcp")->onState(DnsSdPublishState::failed);
  drainEvents();
  EXPECT_EQ(bench.state().message, Text::codeHostFailed);
  EXPECT_FALSE(bench.server().isListening());
  EXPECT_FALSE(bench.server().hostRunning());
}

}  // namespace

namespace {

using namespace CompanionTest;

// Turns a publication into what a browser of the network would report. The address is loopback, so
// the phone's connection is a real one to the published port, and an empty TXT record becomes
// none.
DnsSdFound found(const FakeDnsSd::Publication& publication) {
  const auto& s = publication.service;
  return {s.name, s.type, "local", "127.0.0.1", s.port, s.txt.empty() ? std::nullopt : std::optional(s.txt)};
}

// Runs both sides through pairing by code. The phone looks for the code host and trades the digits
// for a pairing, then looks for the ordinary service and says hello there. Each search is answered
// by its own reportResults() call, in that order.
TEST(MacCompanionServer, APhonePairsByTheSixDigitsAndFollowsTheTeam) {
  ServerBench bench;
  bench.server().beginPairing(true);
  bench.announce();
  auto host = bench.live("_tovikpair._tcp");
  host->onState(DnsSdPublishState::established);
  drainEvents();
  ASSERT_TRUE(bench.state().shortCode);

  // The phone shares the bench's DNS-SD and clock, so results reported there reach it and time
  // stands still for both sides.
  CompanionPhoneSimulator phone({bench.dns, bench.time}, phoneA);
  phone.code(*bench.state().shortCode);
  drainEvents();
  bench.dns->reportResults({found(*host)});
  // Also stops when the phone gives up, so that a failure shows in the next check instead of as a
  // timeout.
  ASSERT_TRUE(waitUntil([&] { return phone.pairing().has_value() || phone.ended(); }));
  ASSERT_TRUE(phone.pairing());
  // The digits are used up as soon as they are accepted, but the server counts as paired only
  // after the hello on the ordinary service.
  EXPECT_EQ(bench.state().message, CompanionServerText::codeAccepted);
  EXPECT_FALSE(bench.state().shortCode);
  bench.dns->reportResults({found(*bench.live(MacCompanionServer::serviceType))});
  ASSERT_TRUE(waitUntil([&] { return phone.statuses().size() >= 2 || phone.ended(); }));  // hello, then ping
  EXPECT_TRUE(bench.state().paired);
  EXPECT_FALSE(bench.state().codePairingActive);
  EXPECT_FALSE(bench.server().hostRunning());
  EXPECT_EQ(bench.store->load()->phoneID, phoneA);
  EXPECT_EQ(bench.store->load()->pairing, *phone.pairing());

  // A change of the team reaches the phone.
  CodexSnapshot team;
  team.message = "Reviewing";
  bench.server().snapshot = team;
  bench.server().publish();
  ASSERT_TRUE(waitUntil([&] { return phone.statuses().size() >= 3; }));
  EXPECT_EQ(phone.statuses().back(), CompanionSnapshot::make(team, bench.clock->now()));
}

}  // namespace

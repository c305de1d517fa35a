/*
 * Plays both sides of a pairing in memory with a hand-fed clock, so expiry needs no waiting. An
 * invitation supplies the session id, begin() answers the client's public key with a salt and a
 * server key, and respond() turns those into the client's proof. confirm() checks that proof and
 * returns its own proof with the sealed payload, which finish() checks and opens. Further tests
 * disturb single steps and assert both the error and what is left usable.
 */
#include <gtest/gtest.h>

#include "PairingTestSupport.h"
#include "TovikPairing/CodeClient.h"
#include "TovikPairing/CodeInvitation.h"
#include "TovikPairing/CodeSeal.h"

using namespace TovikPairing;
using namespace PairingTest;
using namespace std::chrono_literals;

namespace {

const ContinuousTime start{5000s};

// The error of the failure the action throws.
template <typename Failure, typename Action>
auto errorOf(Action action) {
  // Only the named failure type is caught; any other exception escapes and fails the test by
  // itself.
  try {
    action();
  } catch (const Failure& f) {
    return f.error();
  }
  ADD_FAILURE() << "nothing thrown";
  // This default value could equal a real error and satisfy the caller's comparison, so the
  // ADD_FAILURE above is what makes the test fail.
  return decltype(std::declval<Failure>().error()){};
}

template <typename Action>
CodePairingError pairingError(Action action) { return errorOf<CodePairingFailure>(action); }

template <typename Action>
CodeCryptoError cryptoError(Action action) { return errorOf<CodeCryptoFailure>(action); }

// One invitation and one phone that typed `typed`, up to the phone's proof.
struct Exchange {
  // Without an id the client uses the invitation's own; passing another code or id plays a phone
  // that has one of them wrong.
  explicit Exchange(const std::string& typed = "424242", std::optional<std::string> id = std::nullopt)
      : invitation(CodeInvitation::make("424242", start)),
        client(typed, id ? *id : invitation->id()),
        server(invitation->begin(client.publicKey(), start)),
        proof(client.respond(server->salt(), server->publicKey())) {}

  // Members are initialised in this order and each needs the ones before it, so reordering them
  // would read unset members.
  std::shared_ptr<CodeInvitation> invitation;
  CodeClient client;
  std::unique_ptr<CodeServerExchange> server;
  CodeBytes proof;
};

}  // namespace

TEST(CodeExchangeTest, SealsAndOpensPayloadsUpToTheLimit) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2048}}) {
    Exchange e;
    CodeBytes payload(size);
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    const auto confirmation = e.server->confirm(e.proof, payload, start + 10s);
    EXPECT_EQ(confirmation.proof.size(), 32u);
    // Sealing adds 28 bytes whatever the size: a 12-byte nonce in front and a 16-byte tag behind,
    // so an empty payload still gives 28.
    EXPECT_EQ(confirmation.sealed.size(), size + 28);
    EXPECT_EQ(e.client.finish(confirmation.proof, confirmation.sealed), payload) << size;
    EXPECT_TRUE(e.invitation->consumed());
  }
}

TEST(CodeExchangeTest, EveryExchangeDrawsFreshKeysAndNonces) {
  // Both use the same code and, below, the same payload, so the differences can come only from
  // fresh random values.
  Exchange first, second;
  EXPECT_NE(first.invitation->id(), second.invitation->id());
  EXPECT_NE(first.client.publicKey(), second.client.publicKey());
  EXPECT_NE(first.server->publicKey(), second.server->publicKey());
  const CodeBytes payload = bytesOf("same");
  EXPECT_NE(first.server->confirm(first.proof, payload, start).sealed,
            second.server->confirm(second.proof, payload, start).sealed);
}

TEST(CodeExchangeTest, APayloadOverTheLimitIsRefusedAndUsesUpTheExchange) {
  Exchange e;
  EXPECT_EQ(pairingError([&] { e.server->confirm(e.proof, CodeBytes(2049), start); }),
            CodePairingError::invalidMessage);
  EXPECT_FALSE(e.invitation->consumed());
  // This payload is acceptable, so the refusal shows that the failed call used up the exchange,
  // while the invitation itself stays unconsumed.
  EXPECT_EQ(pairingError([&] { e.server->confirm(e.proof, {}, start); }), CodePairingError::invalidMessage);
}

TEST(CodeExchangeTest, AWrongCodeOrSessionFailsTheProofAndConsumesNothing) {
  const std::string otherID = "00000000-0000-4000-8000-000000000000";
  // The first case has a wrong code with the right id, the second the right code with a wrong id;
  // the proof depends on both.
  for (const auto& [typed, id] : {std::pair<std::string, std::optional<std::string>>{"424243", std::nullopt},
                                  {"424242", otherID}}) {
    Exchange e(typed, id);
    EXPECT_EQ(cryptoError([&] { e.server->confirm(e.proof, bytesOf("secret"), start); }),
              CodeCryptoError::clientProofWrong);
    EXPECT_FALSE(e.invitation->consumed());
    // The exchange is spent, even though it failed.
    EXPECT_EQ(pairingError([&] { e.server->confirm(e.proof, {}, start); }), CodePairingError::invalidMessage);
  }
}

TEST(CodeExchangeTest, AlteredBytesFailTheFinish) {
  struct Case {
    const char* what;
    bool inProof;
    std::size_t index;
  };
  // Eight payload bytes seal to 36: nonce 0 to 11, ciphertext 12 to 19, tag 20 to 35, so index 33
  // lies in the tag.
  const Case cases[] = {{"server proof", true, 0}, {"nonce", false, 0}, {"ciphertext", false, 12}, {"tag", false, 33}};
  for (const Case& c : cases) {
    Exchange e;
    auto confirmation = e.server->confirm(e.proof, bytesOf("abcdefgh"), start);
    (c.inProof ? confirmation.proof : confirmation.sealed)[c.index] ^= 0x01;
    const auto error = cryptoError([&] { e.client.finish(confirmation.proof, confirmation.sealed); });
    EXPECT_EQ(error, c.inProof ? CodeCryptoError::serverProofWrong : CodeCryptoError::openFailed) << c.what;
    // A failed check finishes the client for good, unlike input of a wrong length, which leaves it
    // open.
    EXPECT_TRUE(e.client.finished()) << c.what;
  }
}

TEST(CodeExchangeTest, ExpiryIsExactAndAppliesToBeginAndConfirm) {
  Exchange e;
  EXPECT_EQ(e.invitation->expiresAt(), start + 120s);
  // The end is exclusive: at exactly 120 seconds the code has expired, at 119 it still works.
  EXPECT_EQ(pairingError([&] { e.server->confirm(e.proof, {}, start + 120s); }), CodePairingError::expired);
  EXPECT_EQ(pairingError([&] { e.invitation->begin(e.client.publicKey(), start + 120s); }), CodePairingError::expired);
  EXPECT_NO_THROW(e.invitation->begin(e.client.publicKey(), start + 119s));
}

TEST(CodeExchangeTest, FiveAttemptsPerCodeEvenWhenTheyWereMalformed) {
  auto invitation = CodeInvitation::make(std::nullopt, start);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(pairingError([&] { invitation->begin(CodeBytes(255), start); }), CodePairingError::invalidMessage);
  // A well-formed key is refused too, because the five malformed ones used up the attempts. The
  // refused sixth call is not counted, so the total stays at 5.
  CodeClient client(invitation->code(), invitation->id());
  EXPECT_EQ(pairingError([&] { invitation->begin(client.publicKey(), start); }), CodePairingError::attemptsExhausted);
  EXPECT_EQ(invitation->attempts(), 5);
}

TEST(CodeExchangeTest, OneCodeDeliversItsPayloadOnce) {
  Exchange e;
  CodeClient second(e.invitation->code(), e.invitation->id());
  // Both exchanges begin before either confirms and both proofs are right; the first confirm
  // consumes the invitation, and the second then reports it as expired.
  auto other = e.invitation->begin(second.publicKey(), start);
  const CodeBytes proof = second.respond(other->salt(), other->publicKey());
  e.server->confirm(e.proof, {}, start);
  EXPECT_EQ(pairingError([&] { other->confirm(proof, {}, start); }), CodePairingError::expired);

  auto cancelled = CodeInvitation::make(std::nullopt, start);
  const char* digits = cancelled->code().data();  // a short string keeps them inside the object
  cancelled->invalidate();
  EXPECT_TRUE(cancelled->code().empty());
  // The explicit length is needed because a view built from the bare literal would end at its
  // first zero byte and be empty.
  EXPECT_EQ(std::string_view(digits, 6), std::string_view("\0\0\0\0\0\0", 6)) << "the code is wiped, not only cleared";
  EXPECT_EQ(pairingError([&] { cancelled->begin(CodeBytes(256, 1), start); }), CodePairingError::expired);
}

TEST(CodeExchangeTest, ClientStepsRunOnceAndInOrder) {
  Exchange e;
  // The Exchange constructor has already called respond(), so this is a second call.
  EXPECT_EQ(pairingError([&] { e.client.respond(e.server->salt(), e.server->publicKey()); }),
            CodePairingError::invalidMessage);
  CodeClient fresh("424242", e.invitation->id());
  EXPECT_EQ(pairingError([&] { fresh.finish(CodeBytes(32), CodeBytes(28)); }), CodePairingError::invalidMessage);
  EXPECT_EQ(pairingError([&] { fresh.respond(CodeBytes(31), e.server->publicKey()); }),
            CodePairingError::invalidMessage);
  EXPECT_EQ(pairingError([&] { fresh.respond(e.server->salt(), CodeBytes(257, 1)); }),
            CodePairingError::invalidMessage);

  const auto confirmation = e.server->confirm(e.proof, bytesOf("x"), start);
  // 27 is one byte less than the smallest sealed form. Length errors leave the client unfinished,
  // which is why the genuine finish below still succeeds, once.
  for (std::size_t size : {std::size_t{27}, std::size_t{4097}}) {
    EXPECT_EQ(pairingError([&] { e.client.finish(confirmation.proof, CodeBytes(size)); }),
              CodePairingError::invalidMessage);
    EXPECT_FALSE(e.client.finished());
  }
  EXPECT_EQ(pairingError([&] { e.client.finish(CodeBytes(31), confirmation.sealed); }),
            CodePairingError::invalidMessage);
  EXPECT_EQ(e.client.finish(confirmation.proof, confirmation.sealed), bytesOf("x"));
  EXPECT_EQ(pairingError([&] { e.client.finish(confirmation.proof, confirmation.sealed); }),
            CodePairingError::invalidMessage);
}

TEST(CodeExchangeTest, ATwentyEightByteFormGetsPastTheLengthChecks) {
  Exchange e;
  e.server->confirm(e.proof, {}, start);
  // Proof and sealed bytes are both wrong here, and the error shows that the proof is checked
  // before anything is opened.
  EXPECT_EQ(cryptoError([&] { e.client.finish(CodeBytes(32), CodeBytes(28)); }), CodeCryptoError::serverProofWrong);
}

TEST(CodeExchangeTest, AnUpperCaseSessionIDIsUsedInLowerCase) {
  auto invitation = CodeInvitation::make("000000", start);
  std::string upper = invitation->id();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An id that happened to have no letters would look the same in upper case and make the test
  // prove nothing.
  ASSERT_NE(upper, invitation->id());
  CodeClient client("000000", upper);
  EXPECT_EQ(client.id(), invitation->id());
  auto server = invitation->begin(client.publicKey(), start);
  const auto confirmation = server->confirm(client.respond(server->salt(), server->publicKey()), bytesOf("ok"), start);
  EXPECT_EQ(client.finish(confirmation.proof, confirmation.sealed), bytesOf("ok"));
}

TEST(CodeExchangeTest, CodesAndSessionIDsAreCheckedStrictly) {
  const std::pair<const char*, bool> codes[] = {
      {"000000", true}, {"123456", true}, {"12345", false}, {"1234567", false}, {"12 456", false},
      {"-12345", false}, {"\xEF\xBC\x91\xEF\xBC\x92", false},  // full-width digits
      {"", false},
  };
  for (const auto& [code, valid] : codes) EXPECT_EQ(CodeInvitation::validCode(code), valid) << code;

  const std::string id = "0f1e2d3c-4b5a-4978-8877-665544332211";
  EXPECT_EQ(pairingError([&] { CodeClient("12345", id); }), CodePairingError::invalidCode);
  EXPECT_EQ(pairingError([&] { CodeInvitation::make("12a456", start); }), CodePairingError::invalidCode);
  for (const char* badID : {"0f1e2d3c4b5a49788877665544332211", "0f1e2d3c-4b5a-4978-8877-66554433221g",
                            "{0f1e2d3c-4b5a-4978-8877-665544332211}", ""})
    EXPECT_EQ(pairingError([&] { CodeClient("123456", badID); }), CodePairingError::invalidCode) << badID;
  EXPECT_NO_THROW(CodeClient("123456", id));
}

TEST(CodeExchangeTest, CodesAreUniformDrawsWithLeadingZerosKept) {
  ScriptedRandom random;
  *random.plain = {fromHex("fff13d80"), fromHex("ffffffff"), fromHex("00000007"), fromHex("fff13d7f")};
  EXPECT_EQ(CodeInvitation::makeCode(random.source()), "000007");  // two unfair draws skipped
  EXPECT_EQ(CodeInvitation::makeCode(random.source()), "999999");  // 4,293,999,999
  // The earlier calls used up all four scripted values, so this one gets no randomness and fails
  // instead of returning a code.
  EXPECT_EQ(pairingError([&] { CodeInvitation::makeCode(random.source()); }), CodePairingError::invalidSession);
  EXPECT_EQ(pairingError([&] { CodeInvitation::make(std::nullopt, start, failingPlainRandom()); }),
            CodePairingError::invalidSession);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(CodeInvitation::validCode(CodeInvitation::makeCode()));
}

TEST(CodeExchangeTest, TheAttemptBudgetCountsPerCode) {
  CodeAttemptBudget budget;
  budget.begin("111111");
  budget.attempts = 5;
  budget.claimed = true;
  // The same code keeps its count, so beginning again cannot win new attempts, and the refusal
  // leaves `claimed` as it was. A different code below resets both.
  EXPECT_EQ(pairingError([&] { budget.begin("111111"); }), CodePairingError::attemptsExhausted);
  EXPECT_TRUE(budget.claimed);
  budget.begin("222222");
  EXPECT_EQ(budget.attempts, 0);
  EXPECT_FALSE(budget.claimed);
  EXPECT_EQ(budget.code, "222222");
  // Four used attempts leave one, so the same code may begin again.
  budget.attempts = 4;
  EXPECT_NO_THROW(budget.begin("222222"));
}

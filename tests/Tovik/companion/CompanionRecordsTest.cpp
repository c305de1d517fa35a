/*
 * Builds pairings, credentials and link messages in memory, sends them through JSON or invitation
 * text, and compares what comes back. Refusal shows itself in three ways: `validCredential`
 * returns false, malformed JSON shapes throw `json::exception`, and failed randomness or an
 * unusable stored credential throws `CompanionError`, which `failureOf` turns into a comparable
 * value. Each test makes its own records, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "CompanionCredentialStorage.h"
#include "CompanionFailure.h"
#include "CompanionMessage.h"
#include "CompanionPairing.h"
#include "TovikPairing/Base64.h"

namespace {

using nlohmann::json;

// The value after `ADD_FAILURE` only satisfies the return type, as the test has already failed by
// then. Exceptions of other types are not caught here and reach the test framework.
CompanionFailure failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const CompanionError& error) {
    return error.failure();
  }
  ADD_FAILURE() << "no CompanionError";
  return CompanionFailure::invalidFrame;
}

TEST(CompanionPairingTest, MakesAnOfferThatKeysALink) {
  const auto pairing = CompanionPairing::make("Ada's\r\n laptop\u200B", CodexDate{800000000.25});
  EXPECT_EQ(pairing.version, 1);
  // 32 hex digits and four hyphens make 36; finding none of a to f shows that the digits are upper
  // case.
  EXPECT_EQ(pairing.id.size(), 36u);
  EXPECT_EQ(pairing.id.find_first_of("abcdef"), std::string::npos);
  // 32 bytes are ten groups of three (40 characters) plus two bytes left over, which take three
  // characters and one "=": 44.
  EXPECT_EQ(pairing.secret.size(), 44u);
  EXPECT_EQ(pairing.secret.back(), '=');
  EXPECT_EQ(TovikPairing::base64Decode(pairing.secret)->size(), 32u);
  EXPECT_EQ(pairing.macName, "Ada's laptop");  // CR LF is one line break, the zero-width space a format character
  // An offer lasts 120 seconds from the time passed in. The quarter second is exact in binary, so
  // plain equality works.
  EXPECT_EQ(pairing.expiresAt.sinceReferenceDate, 800000120.25);
  EXPECT_TRUE(pairing.validCredential());
  EXPECT_NE(CompanionPairing::make("Mac", CodexDate{}).secret, pairing.secret);
}

TEST(CompanionPairingTest, NamesAreCutToEightyCharacters) {
  std::string name;
  // Each letter is three bytes in UTF-8, one for the "e" and two for the mark, so 80 characters
  // are 240 of the 300 bytes. Counting code points instead would stop after 40 letters.
  for (int i = 0; i < 100; ++i) name += "e\u0301";  // a letter with a combining mark is one character
  const auto pairing = CompanionPairing::make(name, CodexDate{});
  EXPECT_EQ(pairing.macName, name.substr(0, 80 * 3));
  // A name made only of controls and format characters becomes empty, and an empty name is still
  // valid.
  EXPECT_EQ(CompanionPairing::make("\n\t\u200E", CodexDate{}).macName, "");
  EXPECT_TRUE(CompanionPairing::make("\n\t\u200E", CodexDate{}).validCredential());
}

TEST(CompanionPairingTest, FailingRandomnessMakesNothing) {
  // The third argument replaces the random source; returning false means it could not fill the
  // bytes.
  EXPECT_EQ(failureOf([] { CompanionPairing::make("Mac", CodexDate{}, [](std::span<std::uint8_t>) { return false; }); }),
            CompanionFailure::unavailable);
}

TEST(CompanionPairingTest, ValidCredentialRule) {
  const auto good = CompanionPairing::make("Mac", CodexDate{});
  struct Case {
    const char* what;
    std::function<void(CompanionPairing&)> change;
    bool valid;
  };
  // Each row changes one field of a valid pairing, so the verdict belongs to that field alone.
  // Expiry is no part of the rule, and the id may be in either case. The 16-byte secret is
  // well-formed base64, so it fails on its decoded length.
  const std::vector<Case> cases = {
      {"lower-case id", [](auto& p) { for (auto& c : p.id) c = static_cast<char>(tolower(c)); }, true},
      {"expired", [](auto& p) { p.expiresAt = CodexDate{-1e9}; }, true},
      {"version 2", [](auto& p) { p.version = 2; }, false},
      {"id without hyphens", [](auto& p) { p.id = "0F1E2D3C4B5A69788796A5B4C3D2E1F0"; }, false},
      {"43-character secret", [](auto& p) { p.secret.pop_back(); }, false},
      {"16-byte secret", [](auto& p) { p.secret = TovikPairing::base64Encode(std::string(16, 'k')); }, false},
      {"81-character name", [](auto& p) { p.macName = std::string(81, 'm'); }, false},
  };
  for (const auto& c : cases) {
    auto pairing = good;
    c.change(pairing);
    EXPECT_EQ(pairing.validCredential(), c.valid) << c.what;
  }
}

TEST(CompanionPairingTest, CredentialJSONRoundTripsWithItsKeys) {
  CompanionCredential credential{CompanionPairing::make("Mac", CodexDate{12.5}), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"};
  const json encoded = credential.toJSON();
  // 12.5 plus the 120 seconds of validity, written as a JSON number.
  EXPECT_EQ(encoded.at("pairing").at("expiresAt"), 132.5);
  EXPECT_EQ(encoded.at("pairing").at("version"), 1);
  EXPECT_EQ(CompanionCredential::fromJSON(json::parse(encoded.dump())), credential);
  auto text = encoded;
  // The same date as a string must be refused, not converted.
  text["pairing"]["expiresAt"] = "132.5";
  EXPECT_THROW(CompanionCredential::fromJSON(text), json::exception);
}

TEST(CompanionPairingTest, InvitationCarriesThePairingJSON) {
  const auto pairing = CompanionPairing::make("Mac", CodexDate{});
  const std::string invitation = pairing.invitation();
  // `rfind` from position 0 can only match at the start, which makes it a prefix test. The prefix
  // is 13 characters long, hence `substr(13)` below.
  ASSERT_EQ(invitation.rfind("tovik-pair:1:", 0), 0u);
  const auto bytes = TovikPairing::base64Decode(invitation.substr(13));
  ASSERT_TRUE(bytes);
  const json inside = json::parse(bytes->begin(), bytes->end());
  // Version, id, secret, name and expiry are the whole content; a sixth key would fail here.
  EXPECT_EQ(inside.size(), 5u);
  EXPECT_EQ(CompanionPairing::fromJSON(inside), pairing);
}

TEST(CompanionPairingTest, StoredCredentialsMustBeUsable) {
  const auto good = CompanionCredential{CompanionPairing::make("Mac", CodexDate{}), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"}.toJSON();
  EXPECT_EQ(decodeStoredCredential(good.dump()).toJSON(), good);
  auto shortSecret = good;
  // 31 bytes also encode to 44 characters, so only the decoded length gives this secret away.
  shortSecret["pairing"]["secret"] = TovikPairing::base64Encode(std::string(31, 'k'));
  auto notAUUID = good;
  notAUUID["phoneID"] = "not-a-uuid";
  // Broken JSON, a bad secret, a bad phone id and JSON of the wrong shape all have to end in the
  // same failure, so a caller needs to handle just one.
  for (const std::string& stored : {std::string("{"), shortSecret.dump(), notAUUID.dump(), std::string("[]")})
    EXPECT_EQ(failureOf([&] { decodeStoredCredential(stored); }), CompanionFailure::unavailable) << stored;
}

TEST(CompanionMessageTest, EncodesEachCaseAsOneKey) {
  EXPECT_EQ(companionMessageJSON(CompanionHello{"P"}).dump(), R"({"hello":{"phoneID":"P"}})");
  EXPECT_EQ(companionMessageJSON(CompanionPing{}).dump(), R"({"ping":{}})");
  // A status without a project leaves the key out instead of writing null. Comparing parsed JSON
  // keeps key order out of the check.
  const CompanionStatus bare{CodexDate{1.5}, std::nullopt, CompanionPhase::needsReview, {}, 2};
  EXPECT_EQ(companionMessageJSON(bare), json::parse(R"({"status":{"_0":{"generatedAt":1.5,"phase":"needsReview","workers":[],"reviewCount":2}}})"));
  const CompanionStatus full{CodexDate{2}, "app", CompanionPhase::working, {{"w1", "Tester", "thinking", "#12AB34"}}, 0};
  EXPECT_EQ(companionMessageJSON(full)["status"]["_0"],
            json::parse(R"({"generatedAt":2,"project":"app","phase":"working","workers":[{"id":"w1","role":"Tester","phase":"thinking","color":"#12AB34"}],"reviewCount":0})"));
  EXPECT_EQ(std::get<CompanionStatus>(companionMessage(companionMessageJSON(full))), full);
}

TEST(CompanionMessageTest, DecodesExactlyOneCaseKey) {
  // Unknown keys are ignored both beside the case key and inside its body. Only known case keys
  // count, so "other" does no harm here while "hello" together with "ping" is refused below.
  EXPECT_EQ(companionMessage(json::parse(R"({"hello":{"phoneID":"P","extra":1},"other":{}})")), CompanionMessage(CompanionHello{"P"}));
  EXPECT_EQ(companionMessage(json::parse(R"({"ping":{"any":1}})")), CompanionMessage(CompanionPing{}));
  for (const char* bad : {R"({})", R"({"hello":{"phoneID":"P"},"ping":{}})", R"({"ping":null})", R"({"hello":{}})",
                          R"({"hello":{"phoneID":7}})", R"([])", R"({"status":{"_0":{"generatedAt":1,"phase":"asleep","workers":[],"reviewCount":0}}})",
                          R"({"status":{"_0":{"generatedAt":1,"phase":"idle","workers":[],"reviewCount":1.5}}})"})
    EXPECT_THROW(companionMessage(json::parse(bad)), json::exception) << bad;
  // The loop above already demands a throw for this text; this block pins the wording, and `find`
  // allows for other text around it.
  try {
    companionMessage(json::parse(R"({"hello":{"phoneID":"P"},"ping":{}})"));
  } catch (const json::exception& error) {
    EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."), std::string::npos);
  }
}

}  // namespace

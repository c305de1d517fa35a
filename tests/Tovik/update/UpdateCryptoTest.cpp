// Ed25519 verification against RFC 8032's own test vectors, and the release
// tool's keys against the verifier.

#include <gtest/gtest.h>

#include <TovikPairing/Base64.h>

#include "UpdateCrypto.h"

namespace {

std::vector<std::uint8_t> bytes(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

struct Vector {
  const char* name;
  const char* publicKey;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1: TEST 1, TEST 2 and TEST 3.
const Vector rfc8032[] = {
    {"empty", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"one byte", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"two bytes", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(UpdateCrypto, VerifiesTheRfc8032VectorsAndNothingAltered) {
  for (const auto& vector : rfc8032) {
    SCOPED_TRACE(vector.name);
    auto key = bytes(vector.publicKey);
    auto message = bytes(vector.message);
    auto signature = bytes(vector.signature);
    std::string text(message.begin(), message.end());
    EXPECT_TRUE(UpdateCrypto::verifyEd25519(key, text, signature));
    EXPECT_FALSE(UpdateCrypto::verifyEd25519(key, text + "x", signature));
    auto flipped = signature;
    flipped[10] ^= 1;
    EXPECT_FALSE(UpdateCrypto::verifyEd25519(key, text, flipped));
    auto truncated = signature;
    truncated.pop_back();
    EXPECT_FALSE(UpdateCrypto::verifyEd25519(key, text, truncated));
    auto shortKey = key;
    shortKey.pop_back();
    EXPECT_FALSE(UpdateCrypto::verifyEd25519(shortKey, text, signature));
  }
}

TEST(UpdateCrypto, AGeneratedKeySurvivesPemAndSignsForItsPublicKeyOnly) {
  auto key = UpdateCrypto::SigningKey::generate();
  auto reloaded = UpdateCrypto::SigningKey::fromPem(key.pem());
  ASSERT_TRUE(reloaded);
  auto signature = TovikPairing::base64Encode(reloaded->sign("feed bytes"));
  auto publicKey = TovikPairing::base64Encode(key.publicKey());
  EXPECT_TRUE(UpdateCrypto::verifyEd25519Base64(publicKey, "feed bytes", signature));
  auto other = TovikPairing::base64Encode(UpdateCrypto::SigningKey::generate().publicKey());
  EXPECT_FALSE(UpdateCrypto::verifyEd25519Base64(other, "feed bytes", signature));
  EXPECT_FALSE(UpdateCrypto::SigningKey::fromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
}

TEST(UpdateCrypto, HashesAsLowerCaseHex) {
  EXPECT_EQ(UpdateCrypto::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace

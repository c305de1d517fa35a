/*
 * Creates pairing offers, checks them, and converts them and the stored credential to and from
 * JSON. An offer starts in make(), travels as invitation() text and is read back by
 * fromInvitation(), which returns nothing for bad input instead of throwing. The fromJSON
 * functions check only presence and type; whether the values can be used is decided afterwards by
 * validCredential() and usable(), so code that reads JSON must call one of those as well.
 */
#include "CompanionPairing.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "CodexText.h"
#include "CodexUUID.h"
#include "CompanionFailure.h"
#include "StrictJSON.h"
#include "TovikPairing/Base64.h"
#include "TovikPairing/DisplayName.h"

namespace {

constexpr std::string_view invitationPrefix = "tovik-pair:1:";

}  // namespace

CompanionPairing::RandomFill CompanionPairing::systemRandom() {
  // RAND_bytes returns 1 only on success; its failure values include -1, so a plain truth test
  // would take that for success.
  return [](std::span<std::uint8_t> bytes) { return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1; };
}

CompanionPairing CompanionPairing::make(std::string_view macName, CodexDate now, const RandomFill& random) {
  TovikPairing::SecretBytes key(secretLength);
  if (!random(key.data())) throw CompanionError(CompanionFailure::unavailable);
  CompanionPairing pairing;
  try {
    pairing.id = CodexUUID::make();
  } catch (const std::runtime_error&) {
    throw CompanionError(CompanionFailure::unavailable);
  }
  pairing.secret = TovikPairing::base64Encode(key.view());
  pairing.macName = TovikPairing::cleanDisplayName(macName, macNameLimit);
  // The date counts seconds, so an offer made at 1000 expires at 1120.
  pairing.expiresAt = now + lifetime;
  return pairing;
}

bool CompanionPairing::validCredential() const {
  // key() is called for its checks alone: the secret must be base64 that decodes to exactly
  // secretLength bytes.
  return version == currentVersion && CodexUUID::parse(id) && key() &&
         CodexText::fitsCharacters(macName, macNameLimit);
}

std::optional<TovikPairing::SecretBytes> CompanionPairing::key() const {
  auto bytes = TovikPairing::base64Decode(secret);
  if (!bytes) return std::nullopt;
  TovikPairing::SecretBytes key(*bytes);
  // The decoded vector is ordinary memory, so it is wiped before the length test, which covers
  // both ways out.
  OPENSSL_cleanse(bytes->data(), bytes->size());
  if (key.view().size() != secretLength) return std::nullopt;
  return key;
}

std::string CompanionPairing::invitation() const {
  return std::string(invitationPrefix) + TovikPairing::base64Encode(toJSON().dump());
}

std::optional<CompanionPairing> CompanionPairing::fromInvitation(std::string_view text) {
  if (!text.starts_with(invitationPrefix)) return std::nullopt;
  const auto bytes = TovikPairing::base64Decode(text.substr(invitationPrefix.size()));
  if (!bytes) return std::nullopt;
  try {
    auto pairing = fromJSON(StrictJSON::parse(*bytes));
    // Expiry is not tested here, so an old but well-formed invitation is still returned.
    if (!pairing.validCredential()) return std::nullopt;
    return pairing;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

nlohmann::json CompanionPairing::toJSON() const {
  // The result contains the secret, so it needs the same care as the key itself.
  return {{"version", version}, {"id", id}, {"secret", secret}, {"macName", macName}, {"expiresAt", expiresAt.sinceReferenceDate}};
}

CompanionPairing CompanionPairing::fromJSON(const nlohmann::json& json) {
  const auto& version = json.at("version");
  // Without this test get<int>() would read 1.9 as version 1.
  if (!version.is_number_integer()) throw nlohmann::json::type_error::create(302, "version is not an integer", &json);
  CompanionPairing pairing;
  pairing.version = version.get<int>();
  pairing.id = json.at("id").get<std::string>();
  pairing.secret = json.at("secret").get<std::string>();
  pairing.macName = json.at("macName").get<std::string>();
  pairing.expiresAt = companionDate(json.at("expiresAt"));
  return pairing;
}

bool CompanionCredential::usable() const {
  return pairing.validCredential() && CodexUUID::parse(phoneID);
}

nlohmann::json CompanionCredential::toJSON() const { return {{"pairing", pairing.toJSON()}, {"phoneID", phoneID}}; }

CompanionCredential CompanionCredential::fromJSON(const nlohmann::json& json) {
  return {CompanionPairing::fromJSON(json.at("pairing")), json.at("phoneID").get<std::string>()};
}

CodexDate companionDate(const nlohmann::json& json) {
  if (!json.is_number()) throw nlohmann::json::type_error::create(302, "date is not a number", &json);
  return CodexDate{json.get<double>()};
}

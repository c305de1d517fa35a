#pragma once
// The pairing offer a phone receives (by QR code or the six-digit code) and
// the credential kept once a phone has paired. The offer carries the link's
// pre-shared key, so it is never logged and never written anywhere but into
// the invitation and the credential store.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "CodexDate.h"
#include "TovikPairing/CodeBytes.h"

struct CompanionPairing {
  static constexpr int currentVersion = 1;
  static constexpr std::size_t secretLength = 32;
  static constexpr std::size_t macNameLimit = 80;  // characters
  static constexpr double lifetime = 120;          // seconds an offer is accepted

  // Fills the span from a secure random source; false when it failed.
  using RandomFill = std::function<bool(std::span<std::uint8_t>)>;
  static RandomFill systemRandom();

  int version = currentVersion;
  std::string id;       // upper-case UUID text
  std::string secret;   // base64 of the 32-byte pre-shared key
  std::string macName;  // cleaned, at most 80 characters
  CodexDate expiresAt;

  bool operator==(const CompanionPairing&) const = default;

  // A new offer that expires `lifetime` after `now`. Throws
  // CompanionError(unavailable) when the random source fails.
  static CompanionPairing make(std::string_view macName, CodexDate now, const RandomFill& random = systemRandom());

  // Whether the pairing may key a link or be restored from storage; the
  // expiry plays no part.
  bool validCredential() const;
  // The 32 key bytes; none unless validCredential.
  std::optional<TovikPairing::SecretBytes> key() const;

  // "tovik-pair:1:" and the base64 of the pairing's JSON.
  std::string invitation() const;
  // What a phone reads from an invitation; none unless it is one of ours
  // carrying a valid pairing.
  static std::optional<CompanionPairing> fromInvitation(std::string_view text);

  nlohmann::json toJSON() const;
  // Throws nlohmann::json::exception for a missing key or a wrong type.
  static CompanionPairing fromJSON(const nlohmann::json& json);
};

struct CompanionCredential {
  CompanionPairing pairing;
  std::string phoneID;  // as the phone sent it; compared as text

  bool operator==(const CompanionCredential&) const = default;

  // A valid pairing and a phone id that is a UUID (either letter case).
  bool usable() const;

  nlohmann::json toJSON() const;
  static CompanionCredential fromJSON(const nlohmann::json& json);
};

// A JSON date: seconds since 1 January 2001 UTC, with fraction.
CodexDate companionDate(const nlohmann::json& json);

/*
 * Turns stored JSON into a checked credential, and implements an in-memory store that keeps the
 * same JSON text, so loading from it runs the full decoding.
 */
#include "CompanionCredentialStorage.h"

#include "CompanionFailure.h"
#include "StrictJSON.h"

CompanionCredential decodeStoredCredential(std::string_view json) {
  CompanionCredential credential;
  try {
    credential = CompanionCredential::fromJSON(StrictJSON::parse(json));
  } catch (const nlohmann::json::exception&) {
    throw CompanionError(CompanionFailure::unavailable);
  }
  // JSON of the right shape can still hold an unsupported version, a key of the wrong length or a
  // phone id that is no UUID.
  if (!credential.usable()) throw CompanionError(CompanionFailure::unavailable);
  return credential;
}

std::optional<CompanionCredential> CompanionMemoryStore::load() {
  if (failing) throw CompanionError(CompanionFailure::unavailable);
  if (!stored) return std::nullopt;
  return decodeStoredCredential(*stored);
}

void CompanionMemoryStore::save(const CompanionCredential& credential) {
  if (failing) throw CompanionError(CompanionFailure::unavailable);
  stored = credential.toJSON().dump();
}

void CompanionMemoryStore::remove() {
  if (failing) throw CompanionError(CompanionFailure::unavailable);
  stored.reset();
}

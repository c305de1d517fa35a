#pragma once
// Where the one paired phone's credential is kept between launches. Every
// failure is CompanionError(unavailable); no status code or text reaches
// the caller.

#include <optional>

#include "CompanionPairing.h"

class CompanionCredentialStorage {
 public:
  virtual ~CompanionCredentialStorage() = default;
  // None when nothing is stored. A stored item that does not decode, or
  // holds no usable credential, is unavailable. Never asks the user.
  virtual std::optional<CompanionCredential> load() = 0;
  // Creates or replaces the one item.
  virtual void save(const CompanionCredential& credential) = 0;
  // An absent item is no error.
  virtual void remove() = 0;
};

// Reads a stored credential as every store does: the JSON of one
// credential, usable; else CompanionError(unavailable).
CompanionCredential decodeStoredCredential(std::string_view json);

// A store that lives only as long as the object, for tests and for running
// without a keyring on purpose; `failing` makes every call unavailable.
class CompanionMemoryStore : public CompanionCredentialStorage {
 public:
  std::optional<CompanionCredential> load() override;
  void save(const CompanionCredential& credential) override;
  void remove() override;

  std::optional<std::string> stored;  // the JSON as a keyring would hold it
  bool failing = false;
};

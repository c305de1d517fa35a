#pragma once
// The credential in the user's keyring through the Secret Service
// (libsecret): one item with the attributes service and account below, the
// credential's JSON as its secret. No call unlocks or creates a collection,
// so nothing ever prompts: a locked keyring, a missing default collection,
// no Secret Service or any D-Bus error is unavailable. There is no file
// fallback; without a keyring the pairing is not kept.
//
// load() blocks on D-Bus and belongs off the main thread; save() and
// remove() never wait on the user and may run on it.

#include "CompanionCredentialStorage.h"

class CompanionKeychain : public CompanionCredentialStorage {
 public:
  static constexpr const char* service = "com.fennowick.Tovik.companion";
  static constexpr const char* account = "paired-device";

  std::optional<CompanionCredential> load() override;
  void save(const CompanionCredential& credential) override;
  void remove() override;
};

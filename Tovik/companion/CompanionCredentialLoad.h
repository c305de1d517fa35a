#pragma once
// Loading the stored credential talks to the keyring over D-Bus and may
// take a while, so it runs on a worker thread; the outcome comes back on the
// main thread.

#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "CompanionCredentialStorage.h"

struct CompanionLoadResult {
  std::optional<CompanionCredential> credential;  // none when nothing is stored or it failed
  bool failed = false;                            // the store was unavailable
};

// `done` runs on the main thread, unless `receiver` is gone by then.
void loadCredentialInBackground(std::shared_ptr<CompanionCredentialStorage> storage, QObject* receiver,
                                std::function<void(CompanionLoadResult)> done);

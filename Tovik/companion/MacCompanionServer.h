#pragma once
// The link to a paired iPhone. The shell forwards every agent-team snapshot
// here, restores the link at launch and stops it at quit. The records, the
// credential store and the TLS channel exist beside it; the serving of
// phones does not yet: no phone is ever authenticated, so nothing is sent
// and nothing is restored.

#include <functional>

#include "CodexSnapshot.h"

class MacCompanionServer {
 public:
  static MacCompanionServer& shared();

  // The last agent-team snapshot, sent to phones by `publish`.
  CodexSnapshot snapshot;

  // Sends a status message built from `snapshot` to every authenticated phone.
  void publish();
  // Starts the listener when the companion is enabled and a pairing is
  // stored; `done` runs on the main thread when it has finished.
  void restore(std::function<void()> done = {});
  // Stops the pairing host, the listener and every phone connection.
  void stop();

  int authenticatedPhones() const { return 0; }
  bool isListening() const { return false; }
};

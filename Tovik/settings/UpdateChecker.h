#pragma once
// The opt-in self-update checker. Until it is built it never has anything to
// show: no attention and the idle phase.

#include "Published.h"

class UpdateChecker {
 public:
  enum class Phase { idle, asking, available, downloading, installing, restarting, needsRestart, manual, failed };

  static UpdateChecker& shared();

  // Starts the checker once; later calls do nothing.
  void start();

  // The update card has something to show: the island opens on it.
  bool wantsAttention = false;
  Published<Phase> phase{Phase::idle};
  // An update is available and not snoozed: the mascot hints at it.
  Published<bool> hintActive{false};

 private:
  bool started_ = false;
};

#pragma once
// Decides which attention notice the agent team needs and whether the island
// can take a lead-session permission review right now. The coordinator owns
// one while it serves the bridge, stores every applied snapshot in it and
// asks it to reconcile.
//
// The island has no review cards yet, so no notice is shown and a manual
// review is never offered: a waiting permission hook would otherwise hold
// Codex for minutes on a decision nobody can see. Codex then asks in its own
// interface.

#include <QString>
#include <functional>
#include <optional>

#include "CodexSnapshot.h"

class CodexAttentionController {
 public:
  // `setManualAvailable` reaches the coordinator; it is told the judgement at
  // every reconciliation.
  explicit CodexAttentionController(std::function<void(bool)> setManualAvailable);
  CodexAttentionController(const CodexAttentionController&) = delete;
  CodexAttentionController& operator=(const CodexAttentionController&) = delete;

  // The snapshot judged by the next reconcile.
  CodexSnapshot snapshot;

  void reconcile();
  // Hides the shown notice and forgets everything; reconcile does nothing after.
  void shutdown();
  // Hides the notice with this id when it is the one shown.
  void dismiss(const QString& id);

  const std::optional<QString>& shownNoticeID() const { return shownNoticeID_; }
  // Whether the island can show a manual review now.
  bool manualAvailable() const { return false; }

 private:
  std::function<void(bool)> setManualAvailable_;
  std::optional<QString> shownNoticeID_;
  bool stopped_ = false;
};

#pragma once
// One decision of the agent team that waits for the user, as the island's
// attention notice and the desktop notification show it. Built by
// CodexAttentionPolicy; the central store holds the one on screen.

#include <QString>
#include <optional>

struct CodexAttentionNotice {
  // "approval|<approval>", "worker|<worker>|<approval>" or
  // "main|<root>|<turn>|<tool>|<key>|<occurrence>": stable while it waits.
  QString id;
  QString rootID;
  std::optional<QString> workerID;  // the worker whose approval waits
  QString title;
  QString message;
  QString project;  // the connected project's path
  std::optional<QString> mainApprovalID;  // a lead-session approval held in the island
  bool isReminder = false;

  // The user can answer it in the island; the other notices are permission
  // reviews that only Codex itself can show.
  bool concernsApproval() const { return workerID.has_value() || mainApprovalID.has_value(); }

  bool operator==(const CodexAttentionNotice&) const = default;
};

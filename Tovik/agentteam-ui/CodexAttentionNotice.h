#pragma once
// The agent team's attention notice that the central store holds while it is shown.

#include <QString>
#include <optional>

struct CodexAttentionNotice {
  QString id;
  QString rootID;
  std::optional<QString> workerID;
  QString title;
  QString message;
  QString project;
  std::optional<QString> mainApprovalID;
  bool isReminder = false;

  bool operator==(const CodexAttentionNotice&) const = default;
};

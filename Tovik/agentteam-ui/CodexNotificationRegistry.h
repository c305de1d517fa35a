#pragma once
// The books behind the desktop notifications of attention notices: the
// notices that may have one now, the identifiers handed out for them, and
// whether notifications may be shown at all. The notification service asks
// it what to withdraw, under which identifier to post and which notice a
// clicked notification stands for. A plain value.

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "CodexAttentionNotice.h"

class CodexNotificationRegistry {
 public:
  static inline const QString identifierPrefix = QStringLiteral("tovik.attention.");

  std::map<QString, CodexAttentionNotice> pending;  // notice id to notice
  std::map<QString, QString> posted;                // identifier to notice id
  bool canPresent = false;

  // Keeps the pending notices (the first of a repeated id) and returns the
  // identifiers that no longer apply, every one when presenting stops; they
  // leave `posted`.
  std::vector<QString> synchronize(const std::vector<CodexAttentionNotice>& notices, bool canPresent);

  // A new identifier for a pending notice while presenting is allowed.
  std::optional<QString> registerNotice(const CodexAttentionNotice& notice);

  // The pending notice behind a posted identifier.
  std::optional<CodexAttentionNotice> notice(const QString& identifier) const;
  bool contains(const QString& identifier) const { return notice(identifier).has_value(); }
};

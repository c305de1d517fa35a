#pragma once
// The rules of the agent team's attention notices: which decisions wait for
// the user now (`pending`, in priority order), which one the island shows
// next and when its one reminder is due, and the Codex desktop app's link to
// a lead task's thread. A plain value: it reads only the snapshot, the time
// it is given and its own marks of what was shown.

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "CodexAttentionNotice.h"
#include "CodexDate.h"
#include "CodexSnapshot.h"

class CodexAttentionPolicy {
 public:
  static constexpr double gracePeriod = 2;      // seconds a review waits before it becomes a notice
  static constexpr double reviewWindow = 300;   // seconds a lead-session review stays pending
  static constexpr double reminderDelay = 120;  // seconds from the first showing to the reminder
  // The Codex desktop app's window class, compared without case.
  static inline const QString codexApplicationClass = QStringLiteral("Codex");
  // The Codex desktop app's link to a thread, followed by the thread id.
  static inline const QString threadLinkPrefix = QStringLiteral("codex://threads/");
  static inline const QString approvalTitle = QStringLiteral("Needs your approval");
  static inline const QString reviewTitle = QStringLiteral("Permission review");
  static inline const QString reviewMessage = QStringLiteral("Open workspace to check this request.");

  // Notices shown once, when first shown, and those reminded once; after
  // every `next` they name only pending notices.
  std::set<QString> delivered;
  std::map<QString, CodexDate> deliveredAt;
  std::set<QString> reminded;

  bool operator==(const CodexAttentionPolicy&) const = default;

  // The waiting decisions: held lead-session approvals, then worker
  // approvals, then lead-session reviews from `grace` seconds old until the
  // end of their window.
  static std::vector<CodexAttentionNotice> pending(const CodexSnapshot& snapshot, CodexDate now, double grace);

  // Whether the frontmost application is the Codex desktop app. Unknown
  // (no window manager, Wayland) counts as not Codex.
  static bool isCodex(const std::optional<QString>& frontmostClass);

  // The notice to show now, or none: the first never shown, else a due
  // reminder when reminders are on. Forgets the marks of notices no longer
  // pending first, whatever else holds. `isActive` false (nothing may be
  // shown) or Codex in front yields none.
  std::optional<CodexAttentionNotice> next(const CodexSnapshot& snapshot, const std::optional<QString>& frontmostClass,
                                           bool isActive, CodexDate now, bool remindersEnabled);

  // The earliest time a reminder falls due, whatever the reminders toggle.
  std::optional<CodexDate> reminderDeadline(const CodexSnapshot& snapshot, CodexDate now) const;

  // The thread link of a lead task; none unless the root id is a UUID.
  static std::optional<QString> conversationURL(const QString& rootID);

  // Lead tasks, once each, whose permission review the Team page can route to.
  static std::vector<QString> reviewRoutes(const CodexSnapshot& snapshot);

 private:
  void prune(const std::vector<CodexAttentionNotice>& pending);
};

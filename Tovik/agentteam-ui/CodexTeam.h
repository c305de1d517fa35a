#pragma once
// What the agent team's island views read and call of the coordinator: its
// published snapshot, its decision actions and its attention controller's
// current notice. The coordinator composes one of itself; the app installs
// the shared coordinator's, and the island's pages find it here (the pages
// library cannot name the coordinator, which builds on it).

#include <QIcon>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "CodexAttentionNotice.h"
#include "CodexReviewRequest.h"
#include "CodexSnapshot.h"
#include "Published.h"

// The island's icon of a symbol name, drawn in a colour.
using CodexIconSource = std::function<QIcon(const QString& name, const QColor& color)>;

struct CodexTeam {
  Published<CodexSnapshot>* snapshot = nullptr;
  std::function<void(const QString& noticeID)> dismissAttention;
  std::function<void(const std::string& approvalID, bool allow)> approveMain;
  std::function<void(const std::string& workerID, const std::string& approvalID, bool allow)> approve;
  std::function<void(const std::string& workerID)> cancel;
  std::function<void(const std::string& rootID)> cancelRoot;
  std::function<void(const std::string& rootID, bool enabled)> setManualReview;
  // Opens the island's Team page on a held lead-session approval or on a
  // worker's waiting approval; nothing when it no longer waits.
  std::function<void(const std::string& approvalID)> reviewMain;
  std::function<void(const std::string& workerID)> reviewWorker;
  // The reviews the coordinator asks the team page to open (none without).
  Published<std::optional<CodexReviewRequest>>* requestedReview = nullptr;
  Published<std::optional<CodexMainReviewRequest>>* requestedMainReview = nullptr;
  // The attention controller's current notice (none without a controller)
  // and its routine that opens a notice's review.
  std::function<std::optional<CodexAttentionNotice>()> shownNotice;
  std::function<void(const CodexAttentionNotice&)> open;
  // Opens a lead task's thread in the Codex desktop app; whether it could
  // is not reported back.
  std::function<void(const QString& rootID)> openCodex;

  // The process's team for the island's pages; none until installed. The
  // installed team must outlive every page made while it is installed.
  static const CodexTeam* installed();
  static void install(const CodexTeam* team);
};

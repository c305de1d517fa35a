#pragma once
// The team page's model: one snapshot and the island's state in, the page's
// mode, lists and empty-state texts out, with the page's own view state
// (history mode, selection, hover). It reports back to the island how many
// worker rows are listed and whether a review is on screen. No widgets:
// CodexTeamView draws it.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CodexReviewRequest.h"
#include "CodexSnapshot.h"

class CodexTeamContent {
 public:
  struct Actions {
    std::function<void(const std::string& rootID, bool enabled)> setManualReview;
    std::function<void(const std::string& approvalID, bool allow)> approveMain;
    std::function<void(const std::string& rootID)> cancelRoot;
    std::function<void(const std::string& workerID)> cancel;
    std::function<void(const std::string& workerID, const std::string& approvalID, bool allow)> approve;
    std::function<void(bool hovered)> detailsHover;
    std::function<void(int64_t count)> visibleCountChanged;
    std::function<void(bool visible)> reviewVisibilityChanged;
  };

  struct Inputs {
    CodexSnapshot snapshot;
    bool active = false;
    std::optional<CodexReviewRequest> requestedReview;
    std::optional<CodexMainReviewRequest> requestedMainReview;

    bool operator==(const Inputs&) const = default;
  };

  enum class Mode { list, mainCard, workerCard };

  explicit CodexTeamContent(Actions actions);

  const Actions& actions() const { return actions_; }
  const Inputs& inputs() const { return inputs_; }

  // The page came on screen with these inputs, or left it.
  void appear(Inputs inputs);
  void disappear();
  // New inputs while on screen; reacts to what changed.
  void update(Inputs inputs);

  // The user's own moves on the page.
  void setShowingHistory(bool on);
  void openWorker(const CodexWorker& worker);
  void openMain(const std::string& approvalID);
  void closeCard();
  // The pointer entered or left a worker's row; a late leave of the row
  // before keeps the new row highlighted.
  void hover(const std::string& workerID, bool inside);
  // The header's History or Back button.
  void toggleHistory();
  // The header's stop button: every lead task with an owned active worker.
  void stopAll();

  // Short names that tell chats apart, for the ids of the chats listed
  // together: their first 8 characters. Codex's session ids begin with the
  // time, so chats started within a minute or so share those; then each
  // name also carries the id's last 4 characters, which are random.
  static std::vector<QString> chatNames(const std::vector<QString>& ids);

  bool showingHistory() const { return showingHistory_; }
  const std::optional<std::string>& hoveredWorkerID() const { return hoveredWorkerID_; }

  // Derived from the inputs and the view state whenever asked.
  Mode mode() const;
  std::vector<CodexWorker> listed() const;
  bool mainIsWorking() const;
  std::vector<CodexMainReview> mainReviews() const;
  std::optional<CodexWorker> selectedWorker() const;
  std::optional<CodexMainApproval> selectedMain() const;
  std::vector<CodexRoot> reviewRoots() const;
  // The worker card's decision is in flight.
  bool submitting(const CodexWorker& worker) const;
  // Which list sections show under the header.
  bool showsApprovals() const;
  bool showsHint() const;
  bool showsEmptyState() const;
  QString emptyTitle() const;
  QString emptySubtitle() const;
  // What the coordinator has to tell, one sentence a line, under the empty
  // state of the current workers; empty in history mode.
  QString emptyMessages() const;

 private:
  void selectRequestedReview();
  void reportVisibleCount();
  void setSelectedMain(std::optional<std::string> id);
  void setSelectedWorker(std::optional<std::string> id, std::optional<std::string> approvalID);
  void deactivate();
  void listChanged();

  Actions actions_;
  Inputs inputs_;
  bool showingHistory_ = false;
  std::optional<std::string> selectedWorkerID_;
  std::optional<std::string> selectedApprovalID_;
  std::optional<std::string> selectedMainID_;
  std::optional<std::string> hoveredWorkerID_;
};

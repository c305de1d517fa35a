#pragma once
// The card on which the user answers one permission request of the lead
// Codex session: the project, the request's full text, "Decline" and
// "Allow once". It only reports the choice; the view that embeds it turns
// the choice into the coordinator's decision, and the card changes only
// through later snapshots (the request marked submitted disables it).

#include <QWidget>
#include <functional>
#include <string>

#include "CodexCardParts.h"
#include "CodexMainApproval.h"

class CodexMainApprovalContent : public QWidget {
 public:
  struct Actions {
    std::function<void()> back;
    std::function<void(bool allow)> decide;
  };

  CodexMainApprovalContent(const CodexIconSource& icons, Actions actions, QWidget* parent = nullptr);

  // Shows the request as published for the project's folder.
  void show(const CodexMainApproval& request, const std::string& project);

  CodexCardHeader& header() { return *header_; }
  CodexRequestView& requestView() { return *request_; }
  CodexDecisionRow& decisions() { return *decisions_; }

 private:
  Actions actions_;
  CodexCardHeader* header_;
  CodexRequestView* request_;
  CodexDecisionRow* decisions_;
};

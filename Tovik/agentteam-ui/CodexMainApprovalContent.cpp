/*
 * Lays out the lead session's approval card and passes the user's choices on. The constructor
 * builds header, request text and decision row once; show() then fills them from each published
 * request. Pressing a button only calls the matching action and changes nothing on the card, so
 * the caller has to call show() again with the new state.
 */
#include "CodexMainApprovalContent.h"

#include <QVBoxLayout>

#include "CodexCardStyle.h"
#include "CodexCardTexts.h"
#include "CodexVisibleText.h"

CodexMainApprovalContent::CodexMainApprovalContent(const CodexIconSource& icons, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  QLabel* hand = CodexCardParts::symbolLabel(icons, QStringLiteral("hand.raised"), CodexCardStyle::amber(), 11);
  header_ = new CodexCardHeader(icons, hand, 12, [this] {
    // Checked at the time of the press, so an action left empty makes the button do nothing.
    if (actions_.back) actions_.back();
  });
  request_ = new CodexRequestView;
  decisions_ = new CodexDecisionRow([this](bool allow) {
    if (actions_.decide) actions_.decide(allow);
  });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  // Adding the parts to the layout makes this widget their parent, which then deletes them; the
  // member pointers do not own them.
  column->addWidget(header_);
  // The stretch of 1 gives spare height to the request text, while the header and the buttons keep
  // theirs.
  column->addWidget(request_, 1);
  column->addWidget(decisions_);
}

// Only fills the card and does not make it visible. The name hides QWidget::show(), which needs a
// QWidget reference or a qualified call. The submitted flag drives both the status and the
// buttons, so the two agree.
void CodexMainApprovalContent::show(const CodexMainApproval& request, const std::string& project) {
  header_->setTitle(CodexVisibleText::teamTitle(project));
  header_->setStatus(QString::fromUtf8(request.submitted ? CodexCardText::sendingDecision : CodexCardText::needsYou));
  request_->setRequest(request.details);
  decisions_->setSubmitting(request.submitted);
}

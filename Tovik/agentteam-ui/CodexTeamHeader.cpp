#include "CodexTeamHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

#include "CodexCardParts.h"
#include "CodexCardStyle.h"
#include "CodexCardTexts.h"
#include "CodexRoster.h"

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

QToolButton* textButton(const QFont& font) {
  auto* b = CodexCardParts::toolButton();
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setAutoRaise(true);
  b->setFont(font);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

CodexTeamHeader::CodexTeamHeader(CodexTeamContent& content, CodexIconSource icons, QWidget* parent)
    : QWidget(parent), content_(content), icons_(std::move(icons)) {
  using namespace CodexCardText;
  setFixedHeight(20);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  title_ = CodexCardParts::label(CodexCardStyle::font(13, QFont::Medium), Qt::white);
  count_ = CodexCardParts::label(CodexCardStyle::font(11), CodexCardStyle::secondary());
  menu_ = new QMenu;
  menu_->setAccessibleName(text(workspaceApprovals));
  approvals_ = CodexCardParts::menuButton(menu_, CodexCardStyle::font(11));
  approvals_->setText(text(CodexCardText::approvals));
  approvals_->setToolTip(text(approvalsTip));
  approvals_->setAccessibleName(text(workspaceApprovals));
  stop_ = CodexCardParts::symbolButton(icons_, QStringLiteral("stop.circle"), 12, text(cancelAll), text(cancelAll));
  connect(stop_, &QToolButton::clicked, this, [this] { content_.stopAll(); });
  history_ = textButton(CodexCardStyle::font(11));
  history_->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255, 255, 255, 178); border: none; }"));
  connect(history_, &QToolButton::clicked, this, [this] { content_.toggleHistory(); });
  row->addWidget(title_);
  row->addWidget(count_);
  row->addStretch(1);
  row->addWidget(approvals_);
  row->addWidget(stop_);
  row->addWidget(history_);
  // The controls right of the stretch never move: the stop button and
  // History keep their places while hidden, and History is as wide as
  // "Back". Otherwise the stop button would come under a pointer resting
  // on "Approvals" when the first worker starts.
  for (QWidget* kept : {static_cast<QWidget*>(stop_), static_cast<QWidget*>(history_)}) {
    QSizePolicy policy = kept->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    kept->setSizePolicy(policy);
  }
}

void CodexTeamHeader::refresh() {
  using namespace CodexCardText;
  const CodexSnapshot& s = content_.inputs().snapshot;
  const bool history = content_.showingHistory();
  const auto active = s.activeWorkers();
  CodexCardParts::setText(*title_, text(history ? recentActivity : team));
  count_->setVisible(!history && !active.empty());
  CodexCardParts::setText(*count_, QString::number(active.size()) + text(activeSuffix));

  const bool manual = !s.manualReviewRoots.empty();
  const QColor tone = manual ? CodexCardStyle::amber() : CodexCardStyle::secondary();
  approvals_->setIcon(icons_(QString::fromLatin1(manual ? "hand.raised.fill" : "hand.raised"), tone));
  CodexCardParts::setMenuButtonColor(*approvals_, tone);
  fillMenu();

  stop_->setVisible(!history && std::ranges::any_of(active, &CodexWorker::owned));
  history_->setVisible(history || !CodexRoster::history(s).empty());
  history_->setText(text(history ? back : CodexCardText::history));
  history_->setAccessibleName(history_->text());
  history_->setToolTip(text(history ? backTip : historyTip));
  history_->setIcon(icons_(QString::fromLatin1(history ? "chevron.left" : "clock.arrow.circlepath"),
                           QColor(255, 255, 255, 178)));
  if (history_->minimumWidth() == 0) history_->setMinimumWidth(widestHistoryLook());
}

int CodexTeamHeader::widestHistoryLook() const {
  using namespace CodexCardText;
  QToolButton probe;
  probe.setToolButtonStyle(history_->toolButtonStyle());
  probe.setFont(history_->font());
  probe.setStyleSheet(history_->styleSheet());
  probe.setIcon(history_->icon());
  int widest = 0;
  for (const char* look : {back, CodexCardText::history}) {
    probe.setText(text(look));
    widest = std::max(widest, probe.sizeHint().width());
  }
  return widest;
}

void CodexTeamHeader::fillMenu() {
  using namespace CodexCardText;
  const CodexSnapshot& s = content_.inputs().snapshot;
  auto roots = content_.reviewRoots();
  if (menuFilled_ && roots == menuRoots_ && s.manualReviewRoots == menuManual_) return;
  menuFilled_ = true;
  menuRoots_ = roots;
  menuManual_ = s.manualReviewRoots;
  menu_->clear();
  if (roots.empty()) menu_->addAction(text(connectChat))->setEnabled(false);
  for (const CodexRoot& root : roots) {
    const QString title = roots.size() == 1 ? text(reviewThisChat)
                                            : text(reviewChatPrefix) + QString::fromStdString(root.id).left(8) +
                                                  text(reviewChatSuffix);
    QAction* toggle = menu_->addAction(title);
    toggle->setCheckable(true);
    const bool on = s.manualReviewRoots.contains(root.id);
    toggle->setChecked(on);
    connect(toggle, &QAction::triggered, this, [this, toggle, id = root.id, on](bool checked) {
      toggle->setChecked(on);
      content_.actions().setManualReview(id, checked);
    });
  }
  menu_->addSeparator();
  for (const char* note : {keepAsk, turnOffFirst, remembered}) menu_->addAction(text(note))->setEnabled(false);
}

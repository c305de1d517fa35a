/*
 * Builds the top row of the team list and redraws it from the shared CodexTeamContent. The
 * constructor creates the widgets once; refresh() then sets their texts, icons and visibility from
 * the current snapshot and the history mode, and ends up in fillMenu() for the approvals menu.
 * Clicks change nothing in the row directly: they go to the content or its actions, and the result
 * shows at a later refresh(). The menu also refills itself after closing, since it is left in
 * place while open.
 */
#include "CodexTeamHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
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
  // Qualified because the member function approvals() would otherwise be found before the text of
  // that name.
  approvals_->setText(text(CodexCardText::approvals));
  approvals_->setToolTip(text(approvalsTip));
  approvals_->setAccessibleName(text(workspaceApprovals));
  // What changed while the menu was open shows once it has closed (and
  // its chosen entry has acted).
  connect(menu_, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, [this] { fillMenu(); }); });
  stop_ = CodexCardParts::symbolButton(icons_, QStringLiteral("stop.circle"), 12, text(cancelAll), text(cancelAll));
  connect(stop_, &QToolButton::clicked, this, [this] { content_.stopAll(); });
  history_ = textButton(CodexCardStyle::font(11));
  history_->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255, 255, 255, 178); border: none; }"));
  // This flips the mode in the content only; CodexTeamView queues the redraw from the same click.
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

  // One owned worker among the active ones is enough; workers that are active but not owned leave
  // the button hidden.
  stop_->setVisible(!history && std::ranges::any_of(active, &CodexWorker::owned));
  // In history mode the button stays even when the history is empty, as it is the way back to the
  // current workers.
  history_->setVisible(history || !CodexRoster::history(s).empty());
  history_->setText(text(history ? back : CodexCardText::history));
  history_->setAccessibleName(history_->text());
  history_->setToolTip(text(history ? backTip : historyTip));
  history_->setIcon(icons_(QString::fromLatin1(history ? "chevron.left" : "clock.arrow.circlepath"),
                           QColor(255, 255, 255, 178)));
  // A minimum width of 0 means not measured yet, so this runs once, after the icon is set, because
  // the measurement copies it.
  if (history_->minimumWidth() == 0) history_->setMinimumWidth(widestHistoryLook());
}

// Measures both texts on a throwaway button with the same style, font and icon, so the visible
// button never flickers through them. With hints of 48 and 62 pixels the result is 62.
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

// ids, names and roots share one index, so names[i] belongs to roots[i]. A single chat gets the
// title without a name, as there is nothing to tell apart.
std::vector<CodexTeamHeader::MenuEntry> CodexTeamHeader::menuEntries() const {
  using namespace CodexCardText;
  const auto roots = content_.reviewRoots();
  std::vector<QString> ids;
  for (const CodexRoot& root : roots) ids.push_back(QString::fromStdString(root.id));
  const std::vector<QString> names = CodexTeamContent::chatNames(ids);
  std::vector<MenuEntry> entries;
  for (size_t i = 0; i < roots.size(); ++i)
    entries.push_back({roots[i].id, roots.size() == 1 ? text(reviewThisChat)
                                                      : text(reviewChatPrefix) + names[i] + text(reviewChatSuffix)});
  return entries;
}

void CodexTeamHeader::showManualReview() {
  const auto& manual = content_.inputs().snapshot.manualReviewRoots;
  // setChecked() does not emit triggered, so following the snapshot never sends a request of its
  // own.
  for (const auto& [rootID, toggle] : toggles_) toggle->setChecked(manual.contains(rootID));
}

void CodexTeamHeader::fillMenu() {
  using namespace CodexCardText;
  auto entries = menuEntries();
  // The chats' order follows their activity; an open menu is not reordered
  // under the person choosing in it.
  if ((menuFilled_ && entries == menuEntries_) || menu_->isVisible()) return showManualReview();
  // Without this flag the first fill with no chats would compare equal to the initial empty list,
  // and the menu would stay blank.
  menuFilled_ = true;
  menuEntries_ = std::move(entries);
  // Goes before the menu's clear(), which deletes the actions these pointers refer to.
  toggles_.clear();
  menu_->clear();
  if (menuEntries_.empty()) menu_->addAction(text(connectChat))->setEnabled(false);
  for (const MenuEntry& entry : menuEntries_) {
    QAction* toggle = menu_->addAction(entry.title);
    toggle->setCheckable(true);
    connect(toggle, &QAction::triggered, this, [this, toggle, id = entry.rootID](bool checked) {
      // Qt has already flipped the toggle: clicking one that is off gives checked = true, so it is
      // set back to off and true is requested. Undoing comes first, so that a snapshot arriving
      // during the request is not overwritten.
      toggle->setChecked(!checked);
      content_.actions().setManualReview(id, checked);
    });
    toggles_.emplace_back(entry.rootID, toggle);
  }
  // New toggles start unchecked and take their state from the snapshot here.
  showManualReview();
  menu_->addSeparator();
  for (const char* note : {keepAsk, turnOffFirst, remembered}) menu_->addAction(text(note))->setEnabled(false);
}

/*
 * Hosts a Qt widget inside an island page: each notice from the app state goes to the content
 * widget, then the page reports a change. The root fills the page's size, and its row layout
 * places the content after the leading padding.
 */
#include "AttentionPage.h"

#include <QHBoxLayout>

#include "AppState.h"
#include "CodexAttentionContent.h"
#include "SymbolIcons.h"

AttentionPage::AttentionPage(AppState& state, const CodexTeam* team, double leadingPadding)
    : root_(std::make_unique<QWidget>()) {
  root_->setAttribute(Qt::WA_TranslucentBackground);
  content_ = new CodexAttentionContent(
      team, [](const QString& name, const QColor& color) { return SymbolIcons::icon(name, color); });
  // Adding the content to this layout makes the root its parent and owner, so content_ is a plain
  // pointer.
  auto* row = new QHBoxLayout(root_.get());
  row->setContentsMargins(static_cast<int>(leadingPadding), 0, 0, 0);
  row->addWidget(content_);
  noticeSubscription_ = state.codexAttention.subscribe([this](const std::optional<CodexAttentionNotice>& notice) {
    // Without a notice the page is about to be replaced; it keeps the last.
    if (notice) content_->setNotice(*notice);
    changed();
  });
}

AttentionPage::~AttentionPage() = default;

void AttentionPage::layout() { root_->resize(size().toSize()); }

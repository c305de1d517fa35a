/*
 * Hosts the team view as a widget page: calls from the island go down to the view, and what the
 * view reports comes back through callbacks that write into the app state.
 */
#include "TeamPage.h"

#include "AppState.h"
#include "CodexTeam.h"
#include "CodexTeamView.h"
#include "SymbolIcons.h"

TeamPage::TeamPage(AppState& state, const CodexTeam* team) {
  if (!team) {
    // The page owns this empty team. ownTeam_ is declared before view_, so the view is destroyed
    // first.
    ownTeam_ = std::make_unique<CodexTeam>();
    team = ownTeam_.get();
  }
  // The callbacks hold state by reference, so it must outlive the view.
  view_ = std::make_unique<CodexTeamView>(
      *team, CodexTeamView::Services{
                 .icons = [](const QString& name, const QColor& color) { return SymbolIcons::icon(name, color); },
                 .detailsHover = [&state](bool hovered) { state.codexDetailsHovered = hovered; },
                 .visibleCountChanged = [&state](int64_t count) { state.codexVisibleWorkerCount = count; },
                 .reviewVisibilityChanged = [&state](bool visible) { state.codexReviewVisible = visible; }});
}

TeamPage::~TeamPage() = default;

QWidget* TeamPage::widget() { return view_.get(); }

void TeamPage::appeared(double) { view_->appeared(); }

void TeamPage::disappeared() { view_->disappeared(); }

void TeamPage::setActive(bool active) {
  view_->setActive(active);
  changed();
}

void TeamPage::layout() { view_->resize(size().toSize()); }
